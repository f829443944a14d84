// Best time: the record file, the round clock, the record check at a clear, and the name
// entry that follows a new best time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "font.h"
#include "main.h"

// The test owns the clock the game reads (a set time, else the real one) and sees every
// string the overlay formats, through link-time wrappers.
namespace {
std::optional<timeval> g_fakeNow;
std::string g_lastString;
}  // namespace

extern "C" int __real_gettimeofday(timeval* tv, void* tz);
extern "C" int __wrap_gettimeofday(timeval* tv, void* tz) {
    if (!g_fakeNow)
        return __real_gettimeofday(tv, tz);
    *tv = *g_fakeNow;
    return 0;
}

// SetString(char*, int, int), by its C++ name.
extern "C" void __real__Z9SetStringPcii(char* str, int xpos, int ypos);
extern "C" void __wrap__Z9SetStringPcii(char* str, int xpos, int ypos) {
    g_lastString = str;
    __real__Z9SetStringPcii(str, xpos, ypos);
}

namespace {

std::string readFile(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const char* name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// Each test runs in a scratch working folder with the record reset to its start value, and an
// overlay packet that is sent as A+D pairs.
class Record : public ::testing::Test {
  protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "record-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
        g_record = 999999999;
        g_recordName[0] = '\0';
        g_time = 0;
        g_fakeNow.reset();
        std::memset(&fontpacket, 0, sizeof(fontpacket));
        fontpacket.fenv.giftag.EOP = 1;
        fontpacket.fenv.giftag.NREG = 1;
        fontpacket.fenv.giftag.REGS0 = PS2_GIFTAG_REGS_AD;
        m_str_idx = 0;
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

TEST_F(Record, ReadingKeepsWhatTheFileDoesNotGive) {
    struct Case {
        const char* file;  // nullptr: no file
        unsigned record;
        const char* name;
    };
    // A line is read with a limit of 1023 bytes, at most 1022 characters: a longer first line
    // goes on into the next read, which then misses the name.
    const std::string fits = "61234" + std::string(1016, ' ') + "\nAnn\n";
    const std::string tooLong = "61234" + std::string(1017, ' ') + "\nAnn\n";
    const Case cases[] = {
        {nullptr, 999999999, ""},     {"61234\nBob Smith\n", 61234, "Bob"},
        {"61234\n", 61234, ""},       {"soon\nAnn\n", 999999999, "Ann"},
        {"", 999999999, ""},          {fits.c_str(), 61234, "Ann"},
        {tooLong.c_str(), 61234, ""},
    };
    for (const Case& c : cases) {
        g_record = 999999999;
        g_recordName[0] = '\0';
        std::filesystem::remove("recode.dat");
        if (c.file)
            writeFile("recode.dat", c.file);
        RECORD_START();
        EXPECT_EQ(g_record, c.record) << (c.file ? c.file : "(none)");
        EXPECT_STREQ(g_recordName, c.name) << (c.file ? c.file : "(none)");
    }
}

TEST_F(Record, ALongNameIsCutToWhatTheRecordHolds) {
    writeFile("recode.dat", "5\n" + std::string(1000, 'Z') + "\n");
    RECORD_START();
    EXPECT_EQ(std::strlen(g_recordName), 255u);
}

TEST_F(Record, OnlyABetterTimeIsSavedAtTheClear) {
    std::strcpy(g_recordName, "Old");
    g_time = 61234;
    RECORD_CHECK();
    EXPECT_EQ(g_record, 61234u);
    EXPECT_EQ(readFile("recode.dat"), "61234\nOld\n");

    std::filesystem::remove("recode.dat");
    RECORD_CHECK();  // the same time again: not better
    EXPECT_FALSE(std::filesystem::exists("recode.dat"));
}

// The names in the working folder.
std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Record, ASaveReplacesTheFileWholeAndKeepsItsPermissions) {
    writeFile("recode.dat", "61234\nOld\n");
    ASSERT_EQ(chmod("recode.dat", 0640), 0);
    g_record = 5;
    std::strcpy(g_recordName, "New");
    RECORD_WRITE();
    EXPECT_EQ(readFile("recode.dat"), "5\nNew\n");
    struct stat st {};
    ASSERT_EQ(stat("recode.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"recode.dat"});
}

// New files left by killed saves go at the next save: only the save's own name with the
// number of a process that is gone. A live process may be writing its own still, and other
// names are not the game's.
TEST_F(Record, ASaveRemovesTheNewFilesOfKilledSaves) {
    // A child that has exited and been waited for: its number names no process.
    const pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0)
        _exit(0);
    ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
    const std::string gone = std::to_string(dead), live = std::to_string(getppid());
    const std::vector<std::string> stale = {"recode.dat." + gone + ".0.tmp",
                                            "recode.dat." + gone + ".17.tmp"};
    std::vector<std::string> kept = {
        "recode.dat",
        "recode.dat." + live + ".0.tmp",  // a live process's save
        "recode.dat." + gone + ".0.tmp.bak",
        "recode.dat." + gone + ".tmp",
        "recode.dat." + gone + "..tmp",
        "recode.dat.+" + gone + ".0.tmp",
        "recode.dat.x" + gone + ".0.tmp",
        "recode.dat." + gone + ".0x.tmp",
        "recode.dat.0.0.tmp",  // names no process: 0 would ask about our own group
        "recode.dat.99999999999999999999.0.tmp",
        "xrecode.dat." + gone + ".0.tmp",
        "recode.datx" + gone + ".0.tmp",
        "other.dat." + gone + ".0.tmp",
    };
    for (const auto& name : stale)
        writeFile(name.c_str(), "61234\n");
    for (const auto& name : kept)
        writeFile(name.c_str(), name == "recode.dat" ? "61234\nOld\n" : "keep\n");
    g_record = 5;
    std::strcpy(g_recordName, "New");
    RECORD_WRITE();
    EXPECT_EQ(readFile("recode.dat"), "5\nNew\n");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(folderNames(), kept);
}

// A disk that fills up at any point of a save, made with a file size limit in a child
// process: the save fails without a word, the old file stays whole and the new one is gone.
TEST_F(Record, AFailedSaveKeepsTheOldFileWhole) {
    const std::string old = "61234\nOld\n";
    // Room for nothing, for part of the first line, for the first line, for all but the last
    // byte of "5\nNewer\n".
    for (rlim_t limit : {0, 1, 2, 7}) {
        SCOPED_TRACE(limit);
        writeFile("recode.dat", old);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending us
            const rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(3);
            g_record = 5;
            std::strcpy(g_recordName, "Newer");
            RECORD_WRITE();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(readFile("recode.dat"), old);
        EXPECT_EQ(folderNames(), std::vector<std::string>{"recode.dat"});
    }
}

TEST(RecordClock, MillisecondsTruncateTowardsZero) {
    struct Case {
        long sec, usec;
        unsigned ms;
    } cases[] = {{1, -1000, 999}, {1, -1, 1000}, {0, 999, 0}, {61, 234567, 61234}};
    for (const Case& c : cases) {
        timeval start{100, 500000};
        timeval now{start.tv_sec + c.sec, start.tv_usec + c.usec};
        EXPECT_EQ(RECORD_ELAPSED_MS(&now, &start), c.ms) << c.sec << " s " << c.usec << " us";
    }
}

// The text of the last line sent, read back from the glyphs' texture cells.
std::string lastLine(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; i++) {
        const FontPrim& p = fontpacket.fprim[i];
        const unsigned u = unsigned(p.uv0 & 0x3fff) / 16, v = unsigned((p.uv0 >> 16) & 0x3fff) / 16;
        text += char(32 + (v / 16) * 16 + u / 8);
    }
    return text;
}

void entryFrame(int pad) {
    paddata = pad;
    DrawFont();
}

TEST_F(Record, NameEntrySpellsDeletesAndConfirms) {
    // A clear at a new best time: the clock has stopped at the record.
    g_gameStart = 0;
    g_record = g_time = 61234;

    // Three presses of the append button, with frames between, spell AAA.
    for (int i = 0; i < 3; i++) {
        entryFrame(SJOY_PS2_R_RIGHT);
        entryFrame(0);
    }
    entryFrame(SJOY_PS2_R_DOWN);  // and one delete leaves AA
    entryFrame(0);

    // The prompt shows the name and either the candidate or, every fifth frame, the cursor.
    const std::string a = "Please your name. AAA", b = "Please your name. AA_";
    bool sawCandidate = false, sawCursor = false;
    for (int i = 0; i < 5; i++) {
        entryFrame(0);
        sawCandidate |= lastLine(a.size()) == a;
        sawCursor |= lastLine(b.size()) == b;
    }
    EXPECT_TRUE(sawCandidate);
    EXPECT_TRUE(sawCursor);

    entryFrame(0x0200);  // confirm
    EXPECT_STREQ(g_recordName, "AA");
    EXPECT_EQ(readFile("recode.dat"), "61234\nAA\n");

    // From the next frame on the entry is gone: the last line sent is the time line.
    entryFrame(SJOY_PS2_R_RIGHT);
    const std::string time = "Time  : 000061234x10^-3 [sec]: NEW RECODE!!";
    EXPECT_EQ(lastLine(time.size()), time);
    EXPECT_STREQ(g_recordName, "AA");
}

// During play the clock can equal the record for a frame: a record of 0 in the file and the
// first frame of a round, with start still held from the title. The name entry shows for that
// frame, but its confirm waits for a clear and leaves the holder's name and file alone.
TEST_F(Record, TheNameEntryTakesANameOnlyAfterAClear) {
    writeFile("recode.dat", "0\nHolder\n");
    g_fakeNow = timeval{1000, 500};
    RECORD_START();
    ASSERT_EQ(g_record, 0u);
    g_gameStart = 1;
    paddata = 0x0200;
    DrawFont();
    EXPECT_EQ(g_time, 0u);
    EXPECT_EQ(g_lastString.rfind("Please your name. ", 0), 0u) << "the entry shows";
    EXPECT_STREQ(g_recordName, "Holder");
    EXPECT_EQ(readFile("recode.dat"), "0\nHolder\n");

    // The field is cleared in the same millisecond: a confirm now takes the entry's name.
    g_gameStart = 0;
    entryFrame(SJOY_PS2_R_RIGHT);
    entryFrame(0x0200);
    EXPECT_STRNE(g_recordName, "Holder");
    EXPECT_EQ(readFile("recode.dat"), "0\n" + std::string(g_recordName) + "\n");
}

// Every overlay line is formatted with a limit of 1023 bytes: the prompt of a name at its
// longest is cut at 1022 characters.
TEST_F(Record, OverlayLinesAreCutAt1022Characters) {
    g_gameStart = 1;
    DrawFont();  // a frame of play lets the entry show again after an earlier confirm
    g_gameStart = 0;
    g_record = g_time = 61234;
    // Whatever the entry held before, 1023 appends bring the name to its longest, 1023.
    for (int i = 0; i < 1023; i++) {
        entryFrame(SJOY_PS2_R_RIGHT);
        entryFrame(0);
    }
    EXPECT_EQ(g_lastString.size(), 1022u);
    EXPECT_EQ(g_lastString.rfind("Please your name. ", 0), 0u);
}

}  // namespace
