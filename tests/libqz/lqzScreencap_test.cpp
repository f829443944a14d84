// The capture object: settings, the debug log and its reference count, frame- and
// depth-buffer addresses for every video mode, and transfers to and from graphics memory.
#include "lqzScreencap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gfxpixel.h"
#include "temp_dir.h"

namespace {

// The log file name the capture object opens. The tests compare its whole text, which starts with
// the creation line.
const char kLog[] = "lqzScreencapDebug.txt";

// Builds a log line the way create and release write it: the function name, then the object's
// pointer in lowercase hex.
std::string AddressLine(const char* what, const void* obj) {
    char line[96];
    std::snprintf(line, sizeof line, "%s:Address = 0x%lx\n", what, (unsigned long)(uintptr_t)obj);
    return line;
}

using Screencap = TempDirTest;

TEST_F(Screencap, NewObjectIsEmpty) {
    LPLQZSCREENCAP o = lqzScreencapCreate();
    // Starts at -1 so the test shows that the getter really stores 0 through the pointer.
    long v = -1;
    EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(lqzScreencap_GetWidth(o, &v), 0);
    EXPECT_EQ(lqzScreencap_GetHeight(o, &v), 0);
    EXPECT_EQ(lqzScreencap_GetPsm(o, &v), 0);
    v = -1;
    EXPECT_EQ(lqzScreencap_GetResolution(o, &v), 0);
    EXPECT_EQ(v, 0);
    // Prefilled with x's so that an untouched buffer would fail the empty-string check.
    char name[8] = "xxxxxxx";
    EXPECT_EQ(lqzScreencap_GetName(o, name, sizeof name), name);
    EXPECT_STREQ(name, "");
    lqzScreencapRelease(o);
}

TEST_F(Screencap, SettersAndGettersRoundTrip) {
    LPLQZSCREENCAP o = lqzScreencapCreate();
    long v = 0;
    EXPECT_EQ(lqzScreencap_SetTextop64(o, 4800), 0);
    // The getter returns the value and also stores it through the pointer.
    EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), 4800);
    EXPECT_EQ(v, 4800);
    EXPECT_EQ(lqzScreencap_SetPsm(o, 48), 0);
    EXPECT_EQ(lqzScreencap_GetPsm(o, &v), 48);
    EXPECT_EQ(lqzScreencap_SetName(o, "title01.bmp"), 0);
    char name[256];
    EXPECT_STREQ(lqzScreencap_GetName(o, name, sizeof name), "title01.bmp");

    // The resolution code of a size: only exact table rows match, anything else reads 0.
    const struct {
        long w, h, code;
    } sizes[] = {{640, 480, 0}, {800, 600, 1}, {1024, 768, 2}, {1280, 1024, 3},
                 {640, 224, 0}, {800, 480, 0}, {1280, 600, 0}};
    for (const auto& s : sizes) {
        lqzScreencap_SetWidth(o, s.w);
        lqzScreencap_SetHeight(o, s.h);
        v = -1;
        EXPECT_EQ(lqzScreencap_GetResolution(o, &v), s.code) << s.w << "x" << s.h;
        EXPECT_EQ(v, s.code);
    }
    for (long code = 0; code < 4; code++) {
        // Each valid code sets a width and height that map back to the same code.
        EXPECT_EQ(lqzScreencap_SetResolution(o, code), 0);
        EXPECT_EQ(lqzScreencap_GetResolution(o, &v), code);
    }
    lqzScreencapRelease(o);
}

TEST_F(Screencap, UnknownResolutionIsLoggedAndChangesNothing) {
    LPLQZSCREENCAP o = lqzScreencapCreate();
    // Code 1 sets 800 x 600, the size the refused codes must leave unchanged.
    lqzScreencap_SetResolution(o, 1);
    for (long code : {4L, -1L, 100L}) {
        EXPECT_EQ(lqzScreencap_SetResolution(o, code), 1) << code;
    }
    long w = 0, h = 0;
    lqzScreencap_GetWidth(o, &w);
    lqzScreencap_GetHeight(o, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // One "Nothing mode" line per refused code, after the creation line.
    EXPECT_EQ(ReadText(kLog), AddressLine("lqzScreencapCreate", o) +
                                  "[ERROR] Nothing mode!\n[ERROR] Nothing mode!\n"
                                  "[ERROR] Nothing mode!\n");
    lqzScreencapRelease(o);
}

TEST_F(Screencap, NamesAreAlwaysTerminated) {
    LPLQZSCREENCAP o = lqzScreencapCreate();
    char got[300];
    // 255, 256 and 299 characters are all cut to 255 characters plus a terminator in the last
    // byte.
    for (size_t len : {size_t{255}, size_t{256}, size_t{299}}) {
        const std::string name(len, 'n');
        lqzScreencap_SetName(o, name.c_str());
        EXPECT_EQ(o->name[255], '\0') << len;
        EXPECT_EQ(std::string(lqzScreencap_GetName(o, got, sizeof got)), std::string(255, 'n'))
            << len;
    }
    // A shorter name clears what a longer one left behind.
    lqzScreencap_SetName(o, "ab");
    // The bytes past the new name's terminator are zero, not leftovers from the longer name.
    for (size_t i = 2; i < sizeof o->name; i++) {
        ASSERT_EQ(o->name[i], '\0') << i;
    }
    // A small caller buffer gets a cut, terminated copy; length 0 leaves it alone.
    char small[4] = {'x', 'x', 'x', 'x'};
    lqzScreencap_SetName(o, "abcdef");
    // A size of 4 copies 3 characters and the terminator.
    EXPECT_STREQ(lqzScreencap_GetName(o, small, 4), "abc");
    small[0] = 'q';
    lqzScreencap_GetName(o, small, 0);
    EXPECT_EQ(small[0], 'q');
    lqzScreencapRelease(o);
}

TEST_F(Screencap, LogLivesWhileObjectsExist) {
    LPLQZSCREENCAP a = lqzScreencapCreate();
    LPLQZSCREENCAP b = lqzScreencapCreate();
    // Releasing a does not close the log while b still exists.
    lqzScreencapRelease(a);
    // Still open: b's release line is appended to the same file.
    lqzScreencapRelease(b);
    EXPECT_EQ(ReadText(kLog),
              AddressLine("lqzScreencapCreate", a) + AddressLine("lqzScreencapCreate", b) +
                  AddressLine("lqzScreencapRelease", a) + AddressLine("lqzScreencapRelease", b));
    // Closed now: lines go nowhere, and the next creation starts a fresh file.
    LPLQZSCREENCAP c = lqzScreencapCreate();
    // The test expects only c's line here: the last release closed the log, and the next creation
    // truncated and reopened it.
    EXPECT_EQ(ReadText(kLog), AddressLine("lqzScreencapCreate", c));
    lqzScreencapRelease(c);
}

TEST_F(Screencap, UnopenableLogIsReportedAndObjectStillWorks) {
    // Opening a directory for writing fails, so creation takes its open-failure path.
    std::filesystem::create_directory(kLog);  // a directory cannot be opened for writing
    testing::internal::CaptureStderr();
    LPLQZSCREENCAP o = lqzScreencapCreate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open file 'lqzScreencapDebug.txt'\n");
    ASSERT_NE(o, nullptr);
    // A refused code still returns 1 when there is no log to write the line to.
    EXPECT_EQ(lqzScreencap_SetResolution(o, 9), 1);
    lqzScreencapRelease(o);
}

// Frame-buffer 1 and depth-buffer addresses, set for each video mode through the platform's
// own reset, since the layout depends on the mode it reports.
TEST_F(Screencap, BufferAddressesOfEveryVideoMode) {
    struct Mode {
        const char* what;
        int inter, omode, ffmode, res;
        long psm;
        long w, h, f1, z;
    };
    // f1 is the page count x 16, doubled except in the rows marked not doubled. Pages are width /
    // 64 by height / 32 at 32 and 24 bits, and height / 64 at 16 bits, rounded up: 640 x 480 at 32
    // bits is 150 pages, giving 2400, doubled to 4800. In every row z is twice f1.
    const Mode modes[] = {
        {"VESA 640x480 32-bit", 0, 0, 0, 0, 0, 640, 480, 4800, 9600},  // 10 x 15 pages
        {"VESA 640x480 16-bit", 0, 0, 0, 0, 2, 640, 480, 2560, 5120},  // 10 x 8 pages
        {"VESA 640x480 16S", 0, 0, 0, 0, 10, 640, 480, 2560, 5120},
        {"VESA 640x480 24-bit", 0, 0, 0, 0, 1, 640, 480, 4800, 9600},
        {"VESA 800x600", 0, 0, 0, 1, 0, 800, 600, 7904, 15808},     // 13 x 19 pages
        {"VESA 1024x768", 0, 0, 0, 2, 0, 1024, 768, 12288, 24576},  // 16 x 24 pages
        {"VESA 1280x1024 16-bit", 0, 0, 0, 3, 2, 1280, 1024, 10240, 20480},
        {"NTSC interlaced field", 1, 2, 0, 0, 0, 640, 224, 1120, 2240},  // 70 pages, not doubled
        {"NTSC interlaced frame", 1, 2, 0x10000, 0, 0, 640, 224, 2240, 4480},
        {"NTSC progressive", 0, 2, 0, 0, 0, 640, 224, 2240, 4480},
        {"PAL interlaced field", 1, 3, 0, 0, 0, 640, 256, 1280, 2560},  // 10 x 8 pages
        {"PAL interlaced field 16", 1, 3, 0, 0, 50, 640, 256, 640, 1280},
        {"DTV 480p interlaced field", 1, 1, 0, 0, 0, 768, 480, 5760, 11520},  // doubled
        {"DTV 1080i interlaced field", 1, 1, 0, 1, 0, 768, 480, 2880, 5760},  // not doubled
    };
    LPLQZSCREENCAP o = lqzScreencapCreate();
    for (const Mode& m : modes) {
        // The mode is reset before each row, because the addresses depend on what the platform
        // reports for it.
        ASSERT_EQ(ps2_gs_reset(0, m.inter, m.omode, m.ffmode, m.res, PS2_GS_60Hz), 0) << m.what;
        long v = 0;
        // F0 sets address 0 together with the mode's width, height and psm, which F1 and Z then
        // use.
        EXPECT_EQ(lqzScreencap_SetTextop64F0(o, m.omode, m.psm, m.res), 0) << m.what;
        EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), 0) << m.what;
        EXPECT_EQ(lqzScreencap_GetWidth(o, &v), m.w) << m.what;
        EXPECT_EQ(lqzScreencap_GetHeight(o, &v), m.h) << m.what;
        EXPECT_EQ(lqzScreencap_GetPsm(o, &v), m.psm) << m.what;
        EXPECT_EQ(lqzScreencap_SetTextop64F1(o, m.omode, m.psm, m.res), 0) << m.what;
        EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), m.f1) << m.what;
        EXPECT_EQ(lqzScreencap_SetTextop64Z(o, m.omode, m.psm, m.res), 0) << m.what;
        EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), m.z) << m.what;
    }
    lqzScreencapRelease(o);
}

TEST_F(Screencap, UnknownResolutionKeepsTheOldSizeForTheAddress) {
    ps2_gs_reset(0, 0, 0, 0, 0, PS2_GS_60Hz);
    LPLQZSCREENCAP o = lqzScreencapCreate();
    lqzScreencap_SetTextop64F0(o, 2, 1, 0);  // NTSC: 640 x 224
    long v = 0;
    // Resolution 4 is unknown, so the size from F0 stays and the call still returns 0 while
    // logging the refusal.
    EXPECT_EQ(lqzScreencap_SetTextop64F1(o, 0, 0, 4), 0);
    EXPECT_EQ(lqzScreencap_GetWidth(o, &v), 640);
    EXPECT_EQ(lqzScreencap_GetHeight(o, &v), 224);
    // 640 x 224 is 10 x 7 = 70 pages, x 16 = 1120, doubled to 2240.
    EXPECT_EQ(lqzScreencap_GetTextop64(o, &v), 2240);  // 10 x 7 pages, doubled
    EXPECT_NE(ReadText(kLog).find("[ERROR] Nothing mode!\n"), std::string::npos);
    lqzScreencapRelease(o);
}

// Loads a pattern into a rectangle of w x h and stores it back into another buffer.
template <class T>
void RoundTrip(LPLQZSCREENCAP o, long psm, long w, long h, long extra) {
    o->SetPsm(psm);
    o->SetWidth(w);
    o->SetHeight(h);
    // A start address of 64, which the transfer must copy into image.fbp.
    o->SetTextop64(64);
    const size_t count = (size_t)(w * h);
    lqzTransferBuffer<T> in(count, (size_t)extra), out(count, (size_t)extra);
    unsigned char* bytes = (unsigned char*)in.start();
    for (size_t i = 0; i < count * sizeof(T); i++) {
        // A byte pattern with period 256, so neighbouring bytes differ and any shift or dropped
        // byte shows up in the comparison.
        bytes[i] = (unsigned char)(i * 7 + 3);
    }
    ASSERT_EQ(o->LoadTeximages(in.start()), 0) << psm;
    EXPECT_EQ(o->image.fbp, 64u);
    // fbw counts 64-pixel columns: 800 gives 13, 65 and 70 give 2, 130 gives 3.
    EXPECT_EQ(o->image.fbw, (uint32_t)((w + 63) / 64)) << "rounded up";
    EXPECT_EQ(o->image.psm, (uint32_t)psm);
    EXPECT_EQ(o->image.w, (uint32_t)w);
    EXPECT_EQ(o->image.h, (uint32_t)h);
    EXPECT_EQ(o->image.x, 0u);
    EXPECT_EQ(o->image.y, 0u);
    ASSERT_EQ(o->StoreTeximages(out.start()), 0) << psm;
    // Store records its own buffer as image.ptr, replacing the one Load used.
    EXPECT_EQ(o->image.ptr, (void*)out.start());
    EXPECT_EQ(std::memcmp(in.start(), out.start(), count * sizeof(T)), 0) << psm;
}

TEST_F(Screencap, TransfersRoundTripThroughGraphicsMemory) {
    ps2_gs_reset(0, 0, 0, 0, 0, PS2_GS_60Hz);
    LPLQZSCREENCAP o = lqzScreencapCreate();
    RoundTrip<V32RGBA>(o, 0, 800, 3, 33);  // fbw 13, not 12
    RoundTrip<V24RGB>(o, 1, 65, 5, 43);
    RoundTrip<V16RGBA5551>(o, 2, 70, 4, 65);
    RoundTrip<Z32>(o, 48, 64, 2, 33);
    RoundTrip<Z24>(o, 49, 3, 3, 43);
    RoundTrip<Z16>(o, 58, 130, 2, 65);
    lqzScreencapRelease(o);
}

TEST_F(Screencap, RefusedTransfersReportOne) {
    ps2_gs_reset(0, 0, 0, 0, 0, PS2_GS_60Hz);
    LPLQZSCREENCAP o = lqzScreencapCreate();
    lqzTransferBuffer<V16RGBA5551> buffer(16, 65);
    o->SetWidth(4);
    o->SetHeight(4);
    o->SetPsm(10);  // PSMCT16S: the platform's transfers do not take it
    // The refusal may print to standard error, so it is captured and discarded.
    testing::internal::CaptureStderr();
    EXPECT_EQ(o->LoadTeximages(buffer.start()), 1);
    EXPECT_EQ(o->StoreTeximages(buffer.start()), 1);
    testing::internal::GetCapturedStderr();
    lqzScreencapRelease(o);
}

}  // namespace
