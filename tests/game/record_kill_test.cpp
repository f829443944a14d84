// A save of the record killed at each of its system calls finds the old record or the new one
// in recode.dat, never a part of either. A tracer runs the save and kills it when it reaches
// its k-th system call, for every k until a save runs to its end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A scratch folder, removed afterwards.
class Folder {
  public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "save-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::filesystem::path path;
};

// Waits for the traced child's next stop; false once it has ended.
bool nextStop(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFSTOPPED(status);
}

enum class Save { Killed, Ended, NoTracing, Broken };

// Runs the driver's save in `folder` and kills it at its k-th system call (entries and exits
// counted alike, from the first after the save begins), unless the save ends before that.
Save saveKilledAt(const std::filesystem::path& folder, int k) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(125);
        execl(SAVE_DRIVER, SAVE_DRIVER, folder.c_str(), "5", "Newer", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // Stopped at the exec; from here the child dies with the tracer and its system calls stop.
    if (!nextStop(pid, status))
        return WIFEXITED(status) && WEXITSTATUS(status) == 125 ? Save::NoTracing : Save::Broken;
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    // Run to the stop before the save, passing on any other signal but the trap of an exec
    // (a sanitizer runtime may start itself again).
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (nextStop(pid, status) && WSTOPSIG(status) != SIGSTOP) {
        const int sig = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(intptr_t{sig}));
    }
    if (!WIFSTOPPED(status))
        return Save::Broken;
    Save result = Save::Broken;
    int calls = 0;
    ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);  // the stop signal is dropped
    while (nextStop(pid, status)) {
        const int sig = WSTOPSIG(status);
        if (sig == SIGSTOP) {
            result = Save::Ended;  // the stop after the save
            break;
        }
        if (sig == (SIGTRAP | 0x80) && calls++ == k) {
            result = Save::Killed;
            break;
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr,
               reinterpret_cast<void*>(intptr_t{sig == (SIGTRAP | 0x80) ? 0 : sig}));
    }
    kill(pid, SIGKILL);
    while (nextStop(pid, status)) {
    }
    return result;
}

TEST(RecordSave, AKilledSaveLeavesTheOldRecordOrTheNewOne) {
    const std::string oldRecord = "61234\nOld\n", newRecord = "5\nNewer\n";
    bool sawOld = false, sawNew = false;
    for (int k = 0;; k++) {
        SCOPED_TRACE("killed at system call " + std::to_string(k));
        Folder folder;
        std::ofstream(folder.path / "recode.dat", std::ios::binary) << oldRecord;
        const Save save = saveKilledAt(folder.path, k);
        if (save == Save::NoTracing)
            GTEST_SKIP() << "this machine does not let a process trace its child";
        ASSERT_NE(save, Save::Broken) << "the driver did not run its save";
        const std::string got = readFile(folder.path / "recode.dat");
        EXPECT_TRUE(got == oldRecord || got == newRecord) << got;
        sawOld |= got == oldRecord;
        sawNew |= got == newRecord;
        const auto files = [&] {
            return std::distance(std::filesystem::directory_iterator(folder.path),
                                 std::filesystem::directory_iterator());
        };
        if (save == Save::Ended) {
            EXPECT_EQ(got, newRecord);
            // A save that ran to its end leaves nothing else behind.
            EXPECT_EQ(files(), 1);
            break;
        }
        // The next save clears away whatever the killed one left.
        ASSERT_EQ(saveKilledAt(folder.path, std::numeric_limits<int>::max()), Save::Ended);
        EXPECT_EQ(readFile(folder.path / "recode.dat"), newRecord);
        EXPECT_EQ(files(), 1);
    }
    EXPECT_TRUE(sawOld && sawNew) << "kills before and after the file is replaced";
}

}  // namespace
