// Text overlay: the glyph sprites queued for a string and the packet's loop count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "font.h"
#include "main.h"

namespace {

// Texture corners in texels and screen corners in pixels, after dropping four fraction bits.
struct Glyph {
    unsigned u0, v0, u1, v1;
    int x0, y0, x1, y1;
};

// Each uv word packs two 14-bit coordinates, and each vertex word packs two 16-bit ones, x low and
// y high.
Glyph glyph(int i) {
    const FontPrim& p = fontpacket.fprim[i];
    return {unsigned(p.uv0 & 0x3fff) / 16, unsigned((p.uv0 >> 16) & 0x3fff) / 16,
            unsigned(p.uv1 & 0x3fff) / 16, unsigned((p.uv1 >> 16) & 0x3fff) / 16,
            int(p.v0 & 0xffff) / 16,       int((p.v0 >> 16) & 0xffff) / 16,
            int(p.v1 & 0xffff) / 16,       int((p.v1 >> 16) & 0xffff) / 16};
}

unsigned nloop() {
    return unsigned(fontpacket.fenv.giftag.NLOOP);
}

class Font : public ::testing::Test {
  protected:
    // Zeroing the packet and the index empties the queue, so no glyph from an earlier test counts.
    void SetUp() override {
        std::memset(&fontpacket, 0, sizeof(fontpacket));
        m_ofs_x = 1728;  // a 640x480 screen centred on 2048
        m_ofs_y = 1808;
        m_str_idx = 0;
    }
};

// Cells are 8 by 16 texels, 16 to a row from code 32: 'A' is 33, giving row 2, column 1, so u 8
// and v 32; code 127 is 95, giving row 5, column 15.
TEST_F(Font, GlyphCellsAndCorners) {
    char text[] = "A\x7f";
    SetString(text, 0, 0);
    ASSERT_EQ(m_str_idx, 2);
    const Glyph a = glyph(0);
    EXPECT_EQ((std::array<unsigned, 4>{a.u0, a.v0, a.u1, a.v1}),
              (std::array<unsigned, 4>{8, 32, 16, 48}));
    EXPECT_EQ((std::array<int, 4>{a.x0, a.y0, a.x1, a.y1}),
              (std::array<int, 4>{1728, 1808, 1736, 1824}));
    EXPECT_EQ(fontpacket.fprim[0].v0 >> 32, 0x0FDED0u) << "Z";
    const Glyph del = glyph(1);  // code 127: the last cell
    EXPECT_EQ(del.u0, 120u);
    EXPECT_EQ(del.v0, 80u);
    EXPECT_EQ(del.x0, 1736);
    // The tag counts 7 plus 4 for each glyph.
    EXPECT_EQ(nloop(), 7u + 4 * 2);
}

// The newline and byte 0x80 queue nothing, yet each moves the pen 8 to the right, and the line
// does not drop.
TEST_F(Font, BytesWithoutACellOnlyMoveThePen) {
    char text[] =
        "a\n\x80"
        "b";
    SetString(text, 10, 20);
    ASSERT_EQ(m_str_idx, 2);
    EXPECT_EQ(glyph(0).x0, 1728 + 10);
    EXPECT_EQ(glyph(1).x0, 1728 + 10 + 3 * 8);
    EXPECT_EQ(glyph(1).y0, 1808 + 20);
}

// The 1001st character is dropped, which gives 7 + 4 * 1000 = 4007.
TEST_F(Font, TheQueueHoldsAThousandGlyphs) {
    std::string many(1001, 'x');
    SetString(many.data(), 0, 0);
    EXPECT_EQ(m_str_idx, 1000);
    EXPECT_EQ(nloop(), 4007u);
}

TEST_F(Font, DrawWithNothingQueuedLeavesTheTag) {
    fontpacket.fenv.giftag.NLOOP = 11;
    FontDraw();
    EXPECT_EQ(nloop(), 11u);
    EXPECT_EQ(m_str_idx, 0);
}

TEST_F(Font, DisplayInfoQueuesTheThreeSettingsLines) {
    g_resolution = 1;
    g_psm = 10;
    g_refresh_rate = 512;
    SetDispInfo();
    std::string text;
    for (int i = 0; i < m_str_idx; i++) {
        const Glyph g = glyph(i);
        // This inverts the cell layout: code = 32 + row * 16 + column.
        text += char(32 + (g.v0 / 16) * 16 + g.u0 / 8);
    }
    EXPECT_EQ(text, "Res: 800x600Color: 16bitRefresh: 75Hz");
    // The first line sits 10 below the origin and the last 40 below.
    EXPECT_EQ(glyph(0).y0, 1808 + 10);
    EXPECT_EQ(glyph(m_str_idx - 1).y0, 1808 + 40);
}

}  // namespace
