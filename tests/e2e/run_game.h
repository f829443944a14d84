// Runs the game as a real process in a scratch folder that holds its data files, with the
// console's settings in its environment, and collects what it printed and how it ended.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitStatus = -1;  // exit code, or 128 + signal
    std::string out;
    std::string err;
};

// A scratch working folder with copies of the generated data files, removed afterwards.
class GameFolder {
  public:
    GameFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "blockbreak-e2e-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr)
            std::abort();
        dir_ = buf.data();
        for (const auto& entry : std::filesystem::directory_iterator(BLOCKBREAK_DATA_DIR)) {
            if (!entry.is_regular_file())
                continue;  // icons/: no file the game loads
            std::filesystem::copy_file(entry.path(), dir_ / entry.path().filename());
        }
    }
    ~GameFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    const std::filesystem::path& path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs the game here with the headless console settings plus `settings`.
    RunResult run(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& settings) const {
        std::map<std::string, std::string> env = {
            {"BLOCKBREAK_FRONTEND", "headless"},
            {"BLOCKBREAK_VSYNC", "unthrottled"},
            {"BLOCKBREAK_SOUND_PACE", "instant"},
            {"BLOCKBREAK_AUDIO", "none"},
        };
        for (const auto& [k, v] : settings)
            env[k] = v;
        return runProcess(args, env);
    }

  private:
    RunResult runProcess(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& settings) const {
        int outPipe[2], errPipe[2];
        if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
            std::abort();
        pid_t pid = fork();
        if (pid == 0) {
            dup2(outPipe[1], 1);
            dup2(errPipe[1], 2);
            close(outPipe[0]);
            close(errPipe[0]);
            if (chdir(dir_.c_str()) != 0)
                _exit(126);
            for (const auto& [k, v] : settings)
                setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(BLOCKBREAK_EXE));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(BLOCKBREAK_EXE, argv.data());
            _exit(127);
        }
        close(outPipe[1]);
        close(errPipe[1]);
        RunResult result;
        drain(outPipe[0], errPipe[0], result);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    static void drain(int outFd, int errFd, RunResult& result) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
        int open = 2;
        char buf[4096];
        while (open > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int i = 0; i < 2; i++) {
                if (fds[i].fd < 0 || fds[i].revents == 0)
                    continue;
                ssize_t n = ::read(fds[i].fd, buf, sizeof(buf));
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    open--;
                }
            }
        }
    }

    std::filesystem::path dir_;
};

}  // namespace e2e
