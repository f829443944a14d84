// Command line: every option's setting, later options overriding earlier ones, and a bad
// option ending a real process with the usage text on standard error and status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main.h"

namespace {

struct Settings {
    int inter, out_mode, ff_mode, resolution, refresh_rate, psm, zpsm, zbits;
    bool operator==(const Settings&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << "{" << s.inter << " " << s.out_mode << " " << s.ff_mode << " " << s.resolution
              << " " << s.refresh_rate << " " << s.psm << " " << s.zpsm << " " << s.zbits << "}";
}

constexpr Settings kDefaults{0, 0, 0x10000, 0, 0x100, 0, 49, 24};

Settings Parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    std::string name = "blockbreak";
    argv.push_back(name.data());
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    g_program_name = argv[0];
    options(int(argv.size()) - 1, argv.data());
    return {g_inter, g_out_mode, g_ff_mode, g_resolution, g_refresh_rate, g_psm, g_zpsm, g_zbits};
}

TEST(Options, EachOptionSetsItsValue) {
    struct Case {
        std::vector<std::string> args;
        Settings want;
    };
    auto with = [](auto field, int value) {
        Settings s = kDefaults;
        s.*field = value;
        return s;
    };
    const Case cases[] = {
        {{}, kDefaults},
        {{"-inter"}, with(&Settings::inter, 1)},
        {{"-inter", "-nointer"}, kDefaults},
        {{"-ntsc"}, with(&Settings::out_mode, 2)},
        {{"-pal"}, with(&Settings::out_mode, 3)},
        {{"-dtv"}, with(&Settings::out_mode, 1)},
        {{"-pal", "-vesa"}, kDefaults},
        {{"-field"}, with(&Settings::ff_mode, 0)},
        {{"-field", "-frame"}, kDefaults},
        {{"-800x600"}, with(&Settings::resolution, 1)},
        {{"-1024x768"}, with(&Settings::resolution, 2)},
        {{"-1280x1024"}, with(&Settings::resolution, 3)},  // accepted though not listed
        {{"-1280x1024", "-640x480"}, kDefaults},
        {{"-75"}, with(&Settings::refresh_rate, 0x200)},
        {{"-75", "-60"}, kDefaults},
        {{"-24"}, with(&Settings::psm, 1)},
        {{"-16"}, with(&Settings::psm, 10)},
        {{"-16", "-32"}, kDefaults},
        {{"-z0", "-z16"}, Settings{0, 0, 0x10000, 0, 0x100, 0, 58, 16}},
        {{"-z16", "-z0"}, Settings{0, 0, 0x10000, 0, 0x100, 0, 49, 0}},
        {{"-z16", "-z24"}, kDefaults},
        {{"-inter", "-pal", "-field", "-800x600", "-75", "-24", "-z16"},
         Settings{1, 3, 0, 1, 0x200, 1, 58, 16}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.args), c.want) << ::testing::PrintToString(c.args);
    }
}

TEST(Options, DefaultsAreSetAgainOnEveryCall) {
    Parse({"-pal", "-z0", "-16"});
    EXPECT_EQ(Parse({}), kDefaults);
}

// A finished run of the option driver.
struct DriverRun {
    int status;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the driver as "blockbreak" with the given arguments, its output caught in files.
DriverRun RunDriver(const std::vector<std::string>& args) {
    char dirTemplate[] = "/tmp/blockbreak-options-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (dir == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return {-1, "", ""};
    }
    const std::filesystem::path outPath = std::filesystem::path(dir) / "out";
    const std::filesystem::path errPath = std::filesystem::path(dir) / "err";

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> storage{"blockbreak"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    DriverRun run{-1, "", ""};
    if (posix_spawn(&pid, OPTIONS_DRIVER, &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(wstatus)) {
            run.status = WEXITSTATUS(wstatus);
        }
        run.out = ReadAll(outPath);
        run.err = ReadAll(errPath);
    } else {
        ADD_FAILURE() << "cannot start " << OPTIONS_DRIVER;
    }
    posix_spawn_file_actions_destroy(&actions);
    std::filesystem::remove_all(dir);
    return run;
}

const char kUsage[] =
    "Usage: blockbreak [<ii>] [<mode>] [<ff>] [<reso>] [<rate>] [<bpp>] [<z-bpp>]\n"
    "    ii: interlace or noninterlace\n"
    "        -inter, -nointer\n"
    "    mode: video mode\n"
    "        -ntsc, -pal, -dtv, -vesa\n"
    "    ff: field/frame mode\n"
    "        -frame, -field\n"
    "    reso: resolution\n"
    "        -640x480, -800x600, -1024x768\n"
    "    rate: refresh rate\n"
    "        -60, -75\n"
    "    bpp: color bits per pixel\n"
    "        -16, -24, -32\n"
    "    z-bpp: depth bits per pixel\n"
    "        -z0, -z16, -z24\n";

std::string ExpectedError(const std::string& arg) {
    return "blockbreak: illegal optopn " + arg + "\n" + kUsage;
}

TEST(OptionsProcess, BadOptionPrintsUsageAndExitsWithStatusOne) {
    // Near misses: letter case, an added or missing character, no dash, an empty argument.
    const std::vector<std::string> bad = {"-PAL", "-pal ", "-z32", "-6", "pal", "", "--pal"};
    for (const std::string& arg : bad) {
        DriverRun run = RunDriver({"-inter", arg, "-pal"});
        EXPECT_EQ(run.status, 1) << "'" << arg << "'";
        EXPECT_EQ(run.err, ExpectedError(arg)) << "'" << arg << "'";
        EXPECT_EQ(run.out, "") << "'" << arg << "'";
    }
}

TEST(OptionsProcess, GoodOptionsRunOn) {
    DriverRun run = RunDriver({"-ntsc", "-1280x1024", "-z0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "inter 0 out_mode 2 ff_mode 0x10000 resolution 3 refresh_rate 0x100 psm 0 zpsm 49 "
              "zbits 0\n");
}

TEST(OptionsProcess, MutatedArgumentsEitherMatchExactlyOrEndTheProgram) {
    // Random edits of real options and random bytes, with a fixed seed: a process either runs
    // on (all arguments real options) or stops at the first other one with the usage text.
    const std::vector<std::string> good = {
        "-inter", "-nointer", "-ntsc",    "-pal",      "-dtv",       "-vesa", "-frame",
        "-field", "-640x480", "-800x600", "-1024x768", "-1280x1024", "-60",   "-75",
        "-32",    "-24",      "-16",      "-z24",      "-z16",       "-z0"};
    std::mt19937 rng(20261212);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    auto mutate = [&](std::string s) {
        switch (pick(6)) {
            case 0:
                return s.substr(0, pick(s.size() + 1));  // truncated
            case 1: {
                size_t i = pick(s.size());
                s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
                return s;
            }
            case 2:
                s.insert(pick(s.size() + 1), 1, char(1 + pick(255)));  // a byte added
                return s;
            case 3: {
                std::string r(pick(12), ' ');
                for (char& c : r) {
                    c = char(1 + pick(255));  // random bytes (no NUL: it ends an argument)
                }
                return r;
            }
            default:
                return s;  // unchanged
        }
    };
    int ranOn = 0, stopped = 0;
    for (int round = 0; round < 40; round++) {
        std::vector<std::string> args;
        const size_t n = pick(4);
        for (size_t k = 0; k < n; k++) {
            args.push_back(mutate(good[pick(good.size())]));
        }
        const std::string* firstBad = nullptr;
        for (const std::string& a : args) {
            if (std::find(good.begin(), good.end(), a) == good.end()) {
                firstBad = &a;
                break;
            }
        }
        DriverRun run = RunDriver(args);
        const std::string what = ::testing::PrintToString(args);
        if (firstBad == nullptr) {
            ranOn++;
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.err, "") << what;
        } else {
            stopped++;
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_EQ(run.err, ExpectedError(*firstBad)) << what;
        }
    }
    // The seed gives both kinds of command line.
    EXPECT_GT(ranOn, 5);
    EXPECT_GT(stopped, 5);
}

}  // namespace
