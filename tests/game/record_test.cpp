// Best time: the record file, the round clock, the record check at a clear, and the name
// entry that follows a new best time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "font.h"
#include "main.h"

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
    } cases[] = {
        {nullptr, 999999999, ""}, {"61234\nBob Smith\n", 61234, "Bob"},
        {"61234\n", 61234, ""},   {"soon\nAnn\n", 999999999, "Ann"},
        {"", 999999999, ""},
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

}  // namespace
