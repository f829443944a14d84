// The whole game as a benchmark: the real binary, headless and unthrottled, in a scratch folder
// with the generated data files, playing a fixed pad-script round (start, balls launched, the
// paddle and the camera moved) until a fixed vertical blank. Prints frames per second of wall
// time, and CPU time per frame of the game's thread and of the whole process. The GS thread and
// its bands and their vectors are as BLOCKBREAK_GS_THREAD, BLOCKBREAK_GS_BANDS and
// BLOCKBREAK_GS_VECTORS in the environment say.
//
//   game_round [FRAMES] [RUNS] [BINARY]   (defaults 3000, 3 and the game built alongside; the
//                                          best run is printed)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The round: start at the title, then launch balls of every kind, sweep the paddle and turn
// the camera and the zoom, over and over.
std::string padScript(int frames) {
    std::ostringstream s;
    // Held until well into the round: the title only has to see it once.
    s << "3 press start\n";
    s << "50 release start\n";
    for (int at = 60; at + 60 < frames; at += 60) {
        s << at << " tap l2\n";
        s << at + 10 << " stick 30000 0\n";
        s << at + 20 << " tap l1\n";
        s << at + 25 << " stick -30000 0\n";
        s << at + 30 << " tap circle\n";
        s << at + 35 << " press triangle r1\n";
        s << at + 45 << " release triangle r1\n";
        s << at + 50 << " stick 0 0\n";
    }
    return s.str();
}

// Seconds of CPU time of one task (thread) from /proc/<pid>/task/<tid>/stat.
double taskCpuSeconds(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Figures {
    double wallSeconds = 0;
    double gameThreadCpu = 0;
    double processCpu = 0;
};

Figures runOnce(const fs::path& dir, int frames, std::string exe) {
    std::vector<std::string> env = {
        "BLOCKBREAK_FRONTEND=headless",   "BLOCKBREAK_VSYNC=unthrottled",
        "BLOCKBREAK_SOUND_PACE=instant",  "BLOCKBREAK_AUDIO=none",
        "BLOCKBREAK_PAD_SCRIPT=pads.txt", "BLOCKBREAK_EXIT_FRAME=" + std::to_string(frames),
    };
    for (const char* name :
         {"BLOCKBREAK_GS_THREAD", "BLOCKBREAK_GS_BANDS", "BLOCKBREAK_GS_VECTORS"}) {
        if (const char* value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {exe.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "game.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
        std::perror("game_round: spawn");
        std::exit(1);
    }
    // Waits for the end without reaping, so the finished game's thread can still be read. A
    // game that does not reach its last frame in time (a script that never started the
    // round, say) is stopped.
    const auto deadline = start + std::chrono::seconds(60 + frames / 20);
    siginfo_t info{};
    for (;;) {
        info.si_pid = 0;
        waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
        if (info.si_pid == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            std::fprintf(stderr, "game_round: the game did not reach frame %d in time\n", frames);
            std::exit(1);
        }
        usleep(1000);
    }
    const auto end = std::chrono::steady_clock::now();
    Figures f;
    f.wallSeconds = std::chrono::duration<double>(end - start).count();
    f.gameThreadCpu = taskCpuSeconds(pid, pid);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.processCpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    fs::current_path(previous);
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "game_round: the game ended with status %d; see %s\n", status,
                     (dir / "game.err").c_str());
        std::exit(1);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string exe = argc > 3 ? fs::absolute(argv[3]).string() : BLOCKBREAK_EXE;
    if (frames < 100 || runs < 1) {
        std::fprintf(stderr, "usage: game_round [FRAMES >= 100] [RUNS >= 1]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "blockbreak-round-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("game_round: mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    for (const auto& entry : fs::directory_iterator(BLOCKBREAK_DATA_DIR))
        if (entry.is_regular_file())  // the data folder also holds the icons' folder
            fs::copy_file(entry.path(), dir / entry.path().filename());
    std::ofstream(dir / "pads.txt") << padScript(frames);

    Figures best;
    for (int i = 0; i < runs; ++i) {
        const Figures f = runOnce(dir, frames, exe);
        if (i == 0 || f.wallSeconds < best.wallSeconds)
            best = f;
    }
    // The game's reports of settings it could not use (a bad BLOCKBREAK_GS_BANDS, say), so the
    // figures are not taken for the value asked.
    {
        std::ifstream errors(dir / "game.err");
        for (std::string line; std::getline(errors, line);) {
            if (line.rfind("blockbreak: BLOCKBREAK_", 0) == 0)
                std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    const char* thread = std::getenv("BLOCKBREAK_GS_THREAD");
    const char* bands = std::getenv("BLOCKBREAK_GS_BANDS");
    std::printf(
        "game round, %d frames, GS thread %s, bands %s: %.0f frames/s wall, game thread %.3f ms "
        "CPU/frame, process %.3f ms CPU/frame (best of %d)\n",
        frames, thread != nullptr && std::string(thread) == "0" ? "off" : "on",
        bands != nullptr && *bands != '\0' ? bands : "auto", frames / best.wallSeconds,
        best.gameThreadCpu * 1000 / frames, best.processCpu * 1000 / frames, runs);
    return 0;
}
