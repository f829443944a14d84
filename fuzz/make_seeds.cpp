// Writes the seed corpus of every fuzz target: small valid inputs (and a few broken ones)
// that start the fuzzer inside each reader. Run by hand after changing the seeds:
//   fuzz_make_seeds fuzz/corpus
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ps2gsreg.h"
#include "ps2vpu.h"
#include "vu/flower_program.h"
#include "vuobj_writer.h"
#include "wire/dma_tag.h"
#include "wire/gif_tag.h"
#include "wire/gs_register.h"
#include "wire/vif_code.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path g_root;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
void put(const std::string& target, const std::string& name, const std::string& text) {
    put(target, name, Bytes(text.begin(), text.end()));
}

void le16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xff);
    b.push_back(v >> 8 & 0xff);
}
void le32(Bytes& b, uint32_t v) {
    le16(b, v & 0xffff);
    le16(b, v >> 16);
}
void le64(Bytes& b, uint64_t v) {
    le32(b, static_cast<uint32_t>(v));
    le32(b, static_cast<uint32_t>(v >> 32));
}
void text(Bytes& b, const char* s) {
    b.insert(b.end(), s, s + std::strlen(s));
}

// ---- WAV files ----
Bytes wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes, uint32_t claimed,
          bool listChunk) {
    Bytes b;
    text(b, "RIFF");
    le32(b, 0);
    text(b, "WAVE");
    text(b, "fmt ");
    le32(b, 16);
    le16(b, 1);
    le16(b, channels);
    le32(b, rate);
    le32(b, rate * channels * bits / 8);
    le16(b, channels * bits / 8);
    le16(b, bits);
    if (listChunk) {
        text(b, "LIST");
        le32(b, 8);
        text(b, "INFOabcd");
    }
    text(b, "data");
    le32(b, claimed);
    for (uint32_t i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<uint8_t>(i * 7));
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// ---- BMP files, after the two bytes that pick the rectangle's mode, size and place ----
Bytes bmp(uint8_t pick, uint8_t place, int32_t w, int32_t h, uint16_t bits) {
    Bytes b{pick, place};
    const uint32_t row = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(h < 0 ? -h : h);
    text(b, "BM");
    le32(b, 54 + pixels);
    le32(b, 0);
    le32(b, 54);
    le32(b, 40);
    le32(b, static_cast<uint32_t>(w));
    le32(b, static_cast<uint32_t>(h));
    le16(b, 1);
    le16(b, bits);
    le32(b, 0);
    le32(b, pixels);
    le32(b, 2835);
    le32(b, 2835);
    le32(b, 0);
    le32(b, 0);
    for (uint32_t i = 0; i < pixels; ++i)
        b.push_back(static_cast<uint8_t>(i * 13));
    return b;
}

// ---- GIF packets, after the byte that picks the drawing setup ----
using console::wire::AdWrite;
using console::wire::GifTag;
using console::wire::gsValue;

struct Packet {
    Bytes b;
    explicit Packet(uint8_t setup) { b.push_back(setup); }
    Packet& qw(uint64_t lo, uint64_t hi) {
        le64(b, lo);
        le64(b, hi);
        return *this;
    }
    Packet& qw(const std::array<uint64_t, 2>& q) { return qw(q[0], q[1]); }
    Packet& tag(const GifTag& t) { return qw(t.encode()); }
    // One A+D write per quadword, as one PACKED tag.
    Packet& ad(std::initializer_list<AdWrite> writes, bool eop = false) {
        for (const auto& q : console::wire::adPacket(writes, eop))
            qw(q);
        return *this;
    }
};
uint64_t xyz(uint32_t x, uint32_t y, uint32_t z) {
    ps2_gs_xyz r{};
    r.X = x * 16;
    r.Y = y * 16;
    r.Z = z;
    return gsValue(r);
}
ps2_gs_rgbaq rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return {r, g, b, a, 0.0f};
}
ps2_gs_prim prim(uint32_t type, bool gouraud, bool textured, bool blended = false,
                 bool texelCoordinates = false) {
    ps2_gs_prim r{};
    r.PRIM = type;
    r.IIP = gouraud;
    r.TME = textured;
    r.ABE = blended;
    r.FST = texelCoordinates;
    return r;
}
ps2_gs_uv uv(uint32_t u, uint32_t v) {
    ps2_gs_uv r{};
    r.U = u * 16;
    r.V = v * 16;
    return r;
}
// A texture of 8x8 texels (4-bit indexed ones through the colour table at clut), modulated,
// alpha from the texels.
ps2_gs_tex0 tex0(uint32_t block, uint32_t psm = PS2_GS_PSMCT32, uint32_t clut = 0) {
    ps2_gs_tex0 r{};
    r.TBP0 = block;
    r.TBW = 1;
    r.PSM = psm;
    r.TW = psm == PS2_GS_PSMT4 ? 4 : 3;  // 16 wide for the indexed one
    r.TH = 3;
    r.TCC = 1;
    if (psm == PS2_GS_PSMT4) {
        r.CBP = clut;
        r.CLD = 1;
    }
    return r;
}
ps2_gs_tex1 filter(bool bilinear) {
    ps2_gs_tex1 r{};
    r.MMAG = bilinear;
    r.MMIN = bilinear;
    return r;
}
ps2_gs_clamp clampBoth() {
    ps2_gs_clamp r{};
    r.WMS = 1;
    r.WMT = 1;
    return r;
}
// (source - destination) x source alpha + destination
ps2_gs_alpha blend() {
    ps2_gs_alpha r{};
    r.A = 0;
    r.B = 1;
    r.C = 0;
    r.D = 1;
    return r;
}
// Alpha test "not equal" to 0x40, depth test "always".
ps2_gs_test tests() {
    ps2_gs_test r{};
    r.ATE = 1;
    r.ATST = 5;
    r.AREF = 0x40;
    r.ZTE = 1;
    r.ZTST = 1;
    return r;
}
ps2_gs_frame frame(uint32_t width, uint32_t mask) {
    ps2_gs_frame r{};
    r.FBW = width;
    r.FBMSK = mask;
    return r;
}
ps2_gs_bitbltbuf buffers(uint32_t sourceWidth, uint32_t dest, uint32_t destWidth,
                         uint32_t destPsm) {
    ps2_gs_bitbltbuf r{};
    r.SBW = sourceWidth;
    r.DBP = dest;
    r.DBW = destWidth;
    r.DPSM = destPsm;
    return r;
}
ps2_gs_trxpos positions(uint32_t sx, uint32_t sy, uint32_t dx) {
    ps2_gs_trxpos r{};
    r.SSAX = sx;
    r.SSAY = sy;
    r.DSAX = dx;
    return r;
}
ps2_gs_trxreg area(uint32_t w, uint32_t h) {
    ps2_gs_trxreg r{};
    r.RRW = w;
    r.RRH = h;
    return r;
}
ps2_gs_trxdir direction(uint32_t xdr) {
    ps2_gs_trxdir r{};
    r.XDR = xdr;
    return r;
}
// Texture at block 0x2800 (past a 640x480 frame and depth buffer), 8 wide.
constexpr uint32_t kTexBlock = 0x2800;
Packet& upload(Packet& p, uint32_t psm, uint32_t w, uint32_t h, uint32_t block) {
    p.ad({{PS2_GS_BITBLTBUF, buffers(0, block, 1, psm)},
          {PS2_GS_TRXPOS, positions(0, 0, 0)},
          {PS2_GS_TRXREG, area(w, h)},
          {PS2_GS_TRXDIR, direction(0)}});
    const uint32_t bytes = psm == PS2_GS_PSMT4   ? w * h / 2
                           : psm == PS2_GS_PSMT8 ? w * h
                                                 : w * h * 4;
    const uint32_t qwc = (bytes + 15) / 16;
    p.tag(GifTag::image(qwc, false));
    for (uint32_t i = 0; i < qwc; ++i)
        p.qw(0x0123456789abcdefull * (i + 1), 0xfedcba9876543210ull ^ i);
    return p;
}

void gifSeeds() {
    const char* t = "fuzz_gif";
    put(t, "flat_sprite",
        Packet(0)
            .ad({{PS2_GS_PRIM, prim(PS2_GS_PRIM_SPRITE, false, false)},
                 {PS2_GS_RGBAQ, rgba(200, 10, 10, 128)},
                 {PS2_GS_XYZ2, xyz(10, 10, 5)},
                 {PS2_GS_XYZ2, xyz(100, 60, 5)}},
                true)
            .b);
    for (uint8_t setup : {0, 1, 2, 7, 0x10}) {
        Packet p(setup);
        p.ad({{PS2_GS_PRIM, prim(PS2_GS_PRIM_TRI, true, false)}});
        // RGBAQ and XYZ2 per vertex, the register's 64 bits in the PACKED quadword's low half.
        p.tag(GifTag::packed(3, {PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2}));
        p.qw(0x000000ff, 0x80).qw(xyz(20, 20, 1000), 0);
        p.qw(0x0000ff00, 0x80).qw(xyz(300, 40, 2000), 0);
        p.qw(0x00ff0000ull << 32, 0x80).qw(xyz(120, 200, 3000), 0);
        put(t, "gouraud_triangle_" + std::to_string(setup), p.b);
    }
    {
        Packet p(0);
        upload(p, PS2_GS_PSMCT32, 8, 8, kTexBlock);
        p.ad({{PS2_GS_TEX0_1, tex0(kTexBlock)},
              {PS2_GS_TEX1_1, filter(true)},
              {PS2_GS_CLAMP_1, clampBoth()},
              {PS2_GS_PRIM, prim(PS2_GS_PRIM_SPRITE, false, true, false, true)},
              {PS2_GS_RGBAQ, rgba(128, 128, 128, 128)},
              {PS2_GS_UV, uv(0, 0)},
              {PS2_GS_XYZ2, xyz(50, 50, 7)},
              {PS2_GS_UV, uv(8, 8)},
              {PS2_GS_XYZ2, xyz(114, 114, 7)}},
             true);
        put(t, "textured_sprite", p.b);
    }
    {
        Packet p(1);
        upload(p, PS2_GS_PSMCT32, 8, 8, kTexBlock);
        p.ad({{PS2_GS_TEX0_1, tex0(kTexBlock)},
              {PS2_GS_ALPHA_1, blend()},
              {PS2_GS_TEST_1, tests()},
              {PS2_GS_PRIM, prim(PS2_GS_PRIM_TRI, true, true, true)}});
        p.tag(GifTag::packed(3, {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2}));
        for (int i = 0; i < 3; ++i) {
            const float s = i * 0.5f, tt = i == 2 ? 1.0f : 0.0f, q = 1.0f;
            uint32_t si, ti, qi;
            std::memcpy(&si, &s, 4);
            std::memcpy(&ti, &tt, 4);
            std::memcpy(&qi, &q, 4);
            p.qw(si | uint64_t{ti} << 32, qi);
            p.qw(0x40 | 0x80ull << 32, 0x60ull | 0x40ull << 32);
            p.qw(xyz(30 + 100 * i, 30 + 80 * (i == 2), 500), 0);
        }
        put(t, "blended_perspective_triangle", p.b);
    }
    for (const bool bilinear : {false, true}) {
        // The game's bodies: perspective-textured Gouraud triangles, CT32 and Z24, no blending.
        Packet p(0);
        upload(p, PS2_GS_PSMCT32, 8, 8, kTexBlock);
        p.ad({{PS2_GS_TEX0_1, tex0(kTexBlock)},
              {PS2_GS_TEX1_1, filter(bilinear)},
              {PS2_GS_PRIM, prim(PS2_GS_PRIM_TRI, true, true)}});
        p.tag(GifTag::packed(3, {PS2_GIFTAG_REGS_ST, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2}));
        for (int i = 0; i < 3; ++i) {
            const float s = i * 0.5f, tt = i == 2 ? 1.0f : 0.0f, q = 1.0f + i;
            uint32_t si, ti, qi;
            std::memcpy(&si, &s, 4);
            std::memcpy(&ti, &tt, 4);
            std::memcpy(&qi, &q, 4);
            p.qw(si | uint64_t{ti} << 32, qi);
            p.qw(0x80 | 0x60ull << 32, 0x40ull | 0x80ull << 32);
            p.qw(xyz(40 + 150 * i, 20 + 120 * (i == 2), 100000 * (i + 1)), 0);
        }
        put(t, bilinear ? "game_triangle_bilinear" : "game_triangle", p.b);
    }
    {
        // The font's way: a 4-bit image and its colour table, then a textured sprite.
        Packet p(0);
        upload(p, PS2_GS_PSMT4, 16, 8, kTexBlock);
        upload(p, PS2_GS_PSMCT32, 16, 1, kTexBlock + 0x100);
        p.ad({{PS2_GS_TEX0_1, tex0(kTexBlock, PS2_GS_PSMT4, kTexBlock + 0x100)},
              {PS2_GS_PRIM, prim(PS2_GS_PRIM_SPRITE, false, true, false, true)},
              {PS2_GS_UV, uv(0, 0)},
              {PS2_GS_XYZ2, xyz(0, 0, 0)},
              {PS2_GS_UV, uv(16, 8)},
              {PS2_GS_XYZ2, xyz(16, 8, 0)}},
             true);
        put(t, "clut4_sprite", p.b);
    }
    put(t, "download",
        Packet(0)
            .ad({{PS2_GS_BITBLTBUF, buffers(10, 0, 0, 0)},
                 {PS2_GS_TRXPOS, positions(0, 0, 0)},
                 {PS2_GS_TRXREG, area(16, 4)},
                 {PS2_GS_TRXDIR, direction(1)}},
                true)
            .b);
    put(t, "local_copy",
        Packet(2)
            .ad({{PS2_GS_BITBLTBUF, buffers(10, kTexBlock, 1, PS2_GS_PSMCT32)},
                 {PS2_GS_TRXPOS, positions(3, 5, 1)},
                 {PS2_GS_TRXREG, area(32, 16)},
                 {PS2_GS_TRXDIR, direction(2)},
                 {PS2_GS_FINISH, 0}},
                true)
            .b);
    {
        Packet p(3);
        // REGLIST: PRIM, RGBAQ, XYZ2, XYZ2 (a line), one register per 64 bits.
        p.tag(GifTag::reglist(1,
                              {PS2_GIFTAG_REGS_PRIM, PS2_GIFTAG_REGS_RGBAQ, PS2_GIFTAG_REGS_XYZ2,
                               PS2_GIFTAG_REGS_XYZ2},
                              false));
        p.qw(gsValue(prim(PS2_GS_PRIM_LINE, false, false)), gsValue(rgba(1, 2, 3, 4)));
        p.qw(xyz(5, 5, 0), xyz(200, 90, 0));
        p.ad({{PS2_GS_PRIM, prim(PS2_GS_PRIM_POINT, false, false)},
              {PS2_GS_XYZ2, xyz(7, 7, 0)},
              {PS2_GS_PRIM, prim(PS2_GS_PRIM_LINESTRIP, false, false)},
              {PS2_GS_XYZ2, xyz(1, 1, 0)},
              {PS2_GS_XYZ2, xyz(60, 9, 0)},
              {PS2_GS_XYZ2, xyz(9, 60, 0)},
              {PS2_GS_FRAME_1, frame(10, 0xff)}},
             true);
        put(t, "reglist_lines_points", p.b);
    }
}

// ---- A small VU object with every symbol the game binds ----
using console::wire::DmaTag;
using console::wire::vifCode;

// UNPACK V4-32 of num quadwords to VU1 address addr.
uint32_t unpackV4(uint32_t num, uint32_t addr) {
    return console::wire::vifUnpack(3, 0, num, addr);
}

Bytes smallObject() {
    using mkflower::VuObjectWriter;
    namespace fp = console::vu::flower;
    VuObjectWriter w;
    w.setProgram(fp::kProgramId);
    const uint64_t start =
        w.appendTag(fp::kMatrixQuadwords, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget,
                    console::wire::vifStcycl(1, 1), unpackV4(fp::kMatrixQuadwords, 0));
    const char* matrixNames[4] = {"My_light_matrix", "My_lcolor_matrix", "My_rot_trans_matrix",
                                  "My_matrix"};
    for (const char* name : matrixNames) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        w.addSymbol(name, w.append({reinterpret_cast<const uint8_t*>(m), 64}), 64);
    }
    const uint64_t next = w.reserve(16);
    w.appendTag(0, PS2_DMATAG_END, VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("My_dma_start", start, next + 32 - start);
    w.addSymbol("My_dma_next", next, 16);

    // One batch of one triangle, drawn by the microprogram.
    const uint32_t header[4] = {3, fp::kFlagTwoSided, 0, 0};
    const uint64_t batch = w.append({reinterpret_cast<const uint8_t*>(header), 16});
    for (int v = 0; v < 3; ++v) {
        const float vertex[16] = {v == 1 ? 0.5f : 0.f,
                                  v == 2 ? 0.5f : 0.f,
                                  0.5f,
                                  1,  // position
                                  0,
                                  0,
                                  -1,
                                  1,  // normal
                                  v * 0.5f,
                                  0,
                                  0,
                                  0,  // st
                                  200,
                                  100,
                                  50,
                                  128};  // colour
        w.append({reinterpret_cast<const uint8_t*>(vertex), 64});
    }
    const uint32_t qwc = 1 + 3 * fp::kVertexQuadwords;
    const uint64_t model =
        w.appendTag(qwc, PS2_DMATAG_REF, batch, 0, unpackV4(qwc, fp::kBatchHeader));
    w.appendTag(0, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget, 0,
                vifCode(console::wire::kVifMscal, fp::kDrawEntry));
    w.appendTag(0, PS2_DMATAG_RET, VuObjectWriter::kNoTarget, 0, 0);
    for (const char* name : {"My_cube_start", "My_torus_start", "My_ball_start", "My_wall_start"})
        w.addSymbol(name, model, 16);
    w.putTag(next, 0, PS2_DMATAG_CALL, model, 0, 0);

    const uint32_t texel[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    w.addSymbol("My_texture1", w.append({reinterpret_cast<const uint8_t*>(texel), 16}), 16);
    w.addSymbol("My_texture2", w.append({reinterpret_cast<const uint8_t*>(texel), 16}), 16);

    // The font chain's shape: a DIRECT of one small GIF packet.
    const auto gif = console::wire::adPacket({{PS2_GS_TEXFLUSH, 0}, {PS2_GS_FINISH, 0}});
    const auto gifQwc = static_cast<uint32_t>(gif.size());
    const uint64_t font = w.appendTag(gifQwc, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget, 0,
                                      vifCode(console::wire::kVifDirect, gifQwc));
    w.append({reinterpret_cast<const uint8_t*>(gif.data()), gif.size() * sizeof gif[0]});
    w.appendTag(0, PS2_DMATAG_END, VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("ascii16_texture", font, (gifQwc + 2) * 16);
    return w.bytes();
}

// ---- Patches of the loaded flower.elf: symbol, word offset, value ----
Bytes patch(std::initializer_list<std::tuple<uint8_t, uint16_t, uint32_t>> list) {
    Bytes b;
    for (auto [symbol, word, value] : list) {
        b.push_back(symbol);
        le16(b, word);
        le32(b, value);
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_FOLDER\n");
        return 2;
    }
    g_root = argv[1];

    put("fuzz_wav", "mono8", wav(1, 22050, 8, 600, 600, false));
    put("fuzz_wav", "stereo16_list", wav(2, 44100, 16, 520, 520, true));
    put("fuzz_wav", "claims_more", wav(1, 8000, 8, 480, 100000, false));
    put("fuzz_wav", "four_channels", wav(4, 8000, 8, 500, 500, false));

    put("fuzz_bmp", "ct32_64x64", bmp(0 | 2 << 3, 0, 8, 8, 24));
    put("fuzz_bmp", "ct24_3x5", bmp(1 | 1 << 3, 0x10, 5, 3, 24));
    put("fuzz_bmp", "ct16_1x1", bmp(2 | 0 << 3, 0x20, 1, 1, 24));
    put("fuzz_bmp", "ct16s_640x480", bmp(3 | 4 << 3, 0, 4, 2, 24));
    put("fuzz_bmp", "z24_127x33_end_of_memory", bmp(5 | 3 << 3, 0xff, 3, 3, 24));
    put("fuzz_bmp", "z16_topdown", bmp(6 | 2 << 3, 0, 3, -3, 24));
    put("fuzz_bmp", "truncated", Bytes{0, 0, 'B', 'M', 0x36, 0, 0, 0});

    gifSeeds();

    put("fuzz_vuobj", "small_object", smallObject());

    put("fuzz_dma_chain", "unchanged", Bytes{});
    // The symbols by number: 0 My_dma_start, 1 My_dma_next, 2 My_cube_start, 6 ascii16_texture.
    const DmaTag loop{.id = PS2_DMATAG_NEXT, .addr = 0};
    put("fuzz_dma_chain", "next_loops_to_itself",
        patch({{1, 0, loop.words()[0]}, {1, 1, loop.words()[1]}}));
    put("fuzz_dma_chain", "call_qwc_and_unpack",
        patch({{2, 0, DmaTag{.qwc = 0xffff, .id = PS2_DMATAG_REF}.words()[0]},
               {0, 3, unpackV4(0xff, 0)}}));
    put("fuzz_dma_chain", "direct_too_long",
        patch({{6, 3, vifCode(console::wire::kVifDirect, 0xffff)}}));
    // Commands 0x7f and 0x21 are none the VIF knows.
    put("fuzz_dma_chain", "bad_vif_code",
        patch({{0, 2, vifCode(0x7f, 0)}, {0, 3, vifCode(0x21, 0)}}));

    put("fuzz_pad_script", "steps",
        "# a comment\n10 press start\n+20 pad1 tap cross 3\n40 release start\n"
        "50 axis 0 -32768\n60 stick 100 -100\n70 away\n+5 return\n");
    put("fuzz_pad_script", "bad_lines",
        "x\n-5 press start\n99999999999999999999 tap 1\n10 pad2 press 40\n"
        "20 axis 2 70000\n+ stick 1\n");

    put("fuzz_recode", "record", "12345\nALICE\n");
    put("fuzz_recode", "no_name", "4294967295\n");
    put("fuzz_recode", "garbage", "-1 \n\tname with spaces\n");
    put("fuzz_recode", "empty", "");

    const char nul = '\0';
    put("fuzz_cmdline", "all_good",
        std::string("-inter") + nul + "-pal" + nul + "-field" + nul + "-1280x1024" + nul + "-75" +
            nul + "-16" + nul + "-z16");
    put("fuzz_cmdline", "bad_after_good", std::string("-ntsc") + nul + "-720p");
    put("fuzz_cmdline", "empty_argument", std::string("-z0") + nul);

    // One good value of each setting, in the order of the settings table (the first byte).
    const char* settings[] = {"window",
                              "unthrottled",
                              "2.5",
                              "1",
                              "0",
                              "shot%03d.png",
                              "1,2,300",
                              "600",
                              "2",
                              "0",
                              "script.txt",
                              "recording.txt",
                              "sound.wav",
                              "none",
                              "instant",
                              "8192",
                              "/dev/js1, /dev/dsp1",
                              "/dev/dsp1:speed=change,setfmt=refuse"};
    for (std::size_t pick = 0; pick < std::size(settings); ++pick) {
        put("fuzz_settings", "setting_" + std::to_string(pick),
            std::string(1, static_cast<char>(pick)) + settings[pick]);
    }
    return 0;
}
