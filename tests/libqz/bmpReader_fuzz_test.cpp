// Hostile BMP files: random mutations and truncations of valid pictures, with a fixed seed,
// loaded through ReadImageBMP. Every file must be loaded or refused, never crash or overrun
// (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "lqzScreencap.h"
#include "temp_dir.h"

namespace {

using BmpReaderFuzz = TempDirTest;

TEST_F(BmpReaderFuzz, MutatedAndTruncatedFilesLoadOrAreRefused) {
    ps2_gs_reset(0, 0, 0, 0, 0, PS2_GS_60Hz);
    LPLQZSCREENCAP o = lqzScreencapCreate();
    o->SetWidth(16);
    o->SetHeight(8);

    const std::vector<std::vector<unsigned char>> seeds = {
        MakeBmp(3, 2, Pattern), MakeBmp(5, 5, Pattern), MakeBmp(1, 7, Pattern),
        MakeBmp(8, 1, Pattern)};
    std::mt19937 rng(20240611);
    const long modes[] = {0, 1, 2, 10, 48, 49, 50, 58, 4};
    int loaded = 0, refused = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int iter = 0; iter < 600; iter++) {
        std::vector<unsigned char> f = seeds[rng() % seeds.size()];
        switch (rng() % 4) {
            case 0:  // flip a few bytes, mostly in the headers where the sizes live
                for (int n = 1 + rng() % 4; n > 0; n--) {
                    const size_t at = rng() % 2 ? rng() % 54 : rng() % f.size();
                    f[at] = (unsigned char)rng();
                }
                break;
            case 1:  // cut anywhere, also inside the headers
                f.resize(rng() % (f.size() + 1));
                break;
            case 2:  // a plausible size field with the rest random
                for (unsigned char& b : f)
                    b = (unsigned char)rng();
                f[18] = (unsigned char)(rng() % 40);
                f[19] = f[20] = f[21] = 0;
                f[22] = (unsigned char)(rng() % 40);
                f[23] = f[24] = f[25] = 0;
                break;
            default:  // a sign or huge value in width or height
                f[21 + 4 * (rng() % 2)] = (unsigned char)(0x80 | rng());
                break;
        }
        // A fresh name each time: rewriting one file makes the file system flush it.
        const std::string name = "f" + std::to_string(iter) + ".bmp";
        WriteFile(name, f);
        o->SetName(name.c_str());
        o->SetPsm(modes[rng() % std::size(modes)]);
        const HQZRESULT r = o->ReadImageBMP();
        ASSERT_TRUE(r == 0 || r == 1) << iter;
        (r == 0 ? loaded : refused)++;
        std::filesystem::remove(name);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // Both paths were exercised.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(refused, 50);
    lqzScreencapRelease(o);
}

}  // namespace
