// Writes the seed corpus of every fuzz target: small valid inputs (and a few broken ones)
// that start the fuzzer inside each reader. Run by hand after changing the seeds:
//   fuzz_make_seeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vu/flower_program.h"
#include "vuobj_writer.h"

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
struct Packet {
    Bytes b;
    explicit Packet(uint8_t setup) { b.push_back(setup); }
    Packet& qw(uint64_t lo, uint64_t hi) {
        le64(b, lo);
        le64(b, hi);
        return *this;
    }
    Packet& tag(uint32_t nloop, bool eop, uint32_t flg, uint32_t nreg, uint64_t regs,
                bool pre = false, uint32_t prim = 0) {
        return qw(uint64_t{nloop} | uint64_t{eop} << 15 | uint64_t{pre} << 46 |
                      uint64_t{prim} << 47 | uint64_t{flg} << 58 | uint64_t{nreg & 15} << 60,
                  regs);
    }
    // One A+D write per quadword, as one PACKED tag.
    Packet& ad(std::initializer_list<std::pair<uint32_t, uint64_t>> writes, bool eop = false) {
        tag(static_cast<uint32_t>(writes.size()), eop, 0, 1, 0xE);
        for (auto [reg, value] : writes)
            qw(value, reg);
        return *this;
    }
};
constexpr uint32_t PRIM = 0x00, RGBAQ = 0x01, UV = 0x03, XYZ2 = 0x05, TEX0 = 0x06, CLAMP = 0x08,
                   TEX1 = 0x14, ALPHA = 0x42, TEST = 0x47, FRAME = 0x4c, BITBLTBUF = 0x50,
                   TRXPOS = 0x51, TRXREG = 0x52, TRXDIR = 0x53, FINISH = 0x61;
uint64_t xyz(uint32_t x, uint32_t y, uint32_t z) {
    return uint64_t{x * 16} | uint64_t{y * 16} << 16 | uint64_t{z} << 32;
}
uint64_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | uint64_t{a} << 24;
}
// Texture at block 0x2800 (past a 640x480 frame and depth buffer), 8 wide.
constexpr uint64_t kTexBlock = 0x2800;
Packet& upload(Packet& p, uint64_t psm, uint32_t w, uint32_t h, uint64_t block) {
    p.ad({{BITBLTBUF, block << 32 | uint64_t{1} << 48 | psm << 56},
          {TRXPOS, 0},
          {TRXREG, w | uint64_t{h} << 32},
          {TRXDIR, 0}});
    const uint32_t bytes = psm == 0x14 ? w * h / 2 : psm == 0x13 ? w * h : w * h * 4;
    const uint32_t qwc = (bytes + 15) / 16;
    p.tag(qwc, false, 2, 0, 0);
    for (uint32_t i = 0; i < qwc; ++i)
        p.qw(0x0123456789abcdefull * (i + 1), 0xfedcba9876543210ull ^ i);
    return p;
}

void gifSeeds() {
    const char* t = "fuzz_gif";
    put(t, "flat_sprite",
        Packet(0)
            .ad({{PRIM, 6},
                 {RGBAQ, rgba(200, 10, 10, 128)},
                 {XYZ2, xyz(10, 10, 5)},
                 {XYZ2, xyz(100, 60, 5)}},
                true)
            .b);
    for (uint8_t setup : {0, 1, 2, 7, 0x10}) {
        Packet p(setup);
        p.ad({{PRIM, 3 | 1 << 3}});
        p.tag(3, true, 0, 2, 0x51);  // RGBAQ, XYZ2 per vertex
        p.qw(0x000000ff, 0x80).qw(xyz(20, 20, 1000), 0);
        p.qw(0x0000ff00, 0x80).qw(xyz(300, 40, 2000), 0);
        p.qw(0x00ff0000ull << 32, 0x80).qw(xyz(120, 200, 3000), 0);
        put(t, "gouraud_triangle_" + std::to_string(setup), p.b);
    }
    {
        Packet p(0);
        upload(p, 0, 8, 8, kTexBlock);
        p.ad({{TEX0, kTexBlock | 1ull << 14 | 3ull << 26 | 3ull << 30 | 1ull << 34},
              {TEX1, 1ull << 5 | 1ull << 6},
              {CLAMP, 1 | 1 << 2},
              {PRIM, 6 | 1 << 4 | 1 << 8},
              {RGBAQ, rgba(128, 128, 128, 128)},
              {UV, 0},
              {XYZ2, xyz(50, 50, 7)},
              {UV, (8u * 16) | (8ull * 16) << 16},
              {XYZ2, xyz(114, 114, 7)}},
             true);
        put(t, "textured_sprite", p.b);
    }
    {
        Packet p(1);
        upload(p, 0, 8, 8, kTexBlock);
        p.ad({{TEX0, kTexBlock | 1ull << 14 | 3ull << 26 | 3ull << 30 | 1ull << 34},
              {ALPHA, 0 | 1 << 2 | 0 << 4 | 1 << 6},
              {TEST, 1 | 5 << 1 | 0x40 << 4 | 1 << 16 | 1 << 17},
              {PRIM, 3 | 1 << 3 | 1 << 4 | 1 << 6}});
        p.tag(3, true, 0, 3, 0x512);  // ST, RGBAQ, XYZ2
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
        upload(p, 0, 8, 8, kTexBlock);
        p.ad({{TEX0, kTexBlock | 1ull << 14 | 3ull << 26 | 3ull << 30 | 1ull << 34},
              {TEX1, bilinear ? (1ull << 5 | 1ull << 6) : 0},
              {PRIM, 3 | 1 << 3 | 1 << 4}});
        p.tag(3, true, 0, 3, 0x512);  // ST, RGBAQ, XYZ2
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
        upload(p, 0x14, 16, 8, kTexBlock);
        upload(p, 0, 16, 1, kTexBlock + 0x100);
        p.ad({{TEX0, kTexBlock | 1ull << 14 | 0x14ull << 20 | 4ull << 26 | 3ull << 30 | 1ull << 34 |
                         (kTexBlock + 0x100) << 37 | 1ull << 61},
              {PRIM, 6 | 1 << 4 | 1 << 8},
              {UV, 0},
              {XYZ2, xyz(0, 0, 0)},
              {UV, (16u * 16) | (8ull * 16) << 16},
              {XYZ2, xyz(16, 8, 0)}},
             true);
        put(t, "clut4_sprite", p.b);
    }
    put(t, "download",
        Packet(0)
            .ad({{BITBLTBUF, 0 | 10 << 16}, {TRXPOS, 0}, {TRXREG, 16 | 4ull << 32}, {TRXDIR, 1}},
                true)
            .b);
    put(t, "local_copy",
        Packet(2)
            .ad({{BITBLTBUF, 0 | 10 << 16 | kTexBlock << 32 | 1ull << 48},
                 {TRXPOS, 3 | 5ull << 16 | 1ull << 32},
                 {TRXREG, 32 | 16ull << 32},
                 {TRXDIR, 2},
                 {FINISH, 0}},
                true)
            .b);
    {
        Packet p(3);
        p.tag(1, false, 1, 4, 0x5510);  // REGLIST: PRIM, RGBAQ, XYZ2, XYZ2 (a line)
        p.qw(1, rgba(1, 2, 3, 4));
        p.qw(xyz(5, 5, 0), xyz(200, 90, 0));
        p.ad({{PRIM, 0},
              {XYZ2, xyz(7, 7, 0)},
              {PRIM, 2},
              {XYZ2, xyz(1, 1, 0)},
              {XYZ2, xyz(60, 9, 0)},
              {XYZ2, xyz(9, 60, 0)},
              {FRAME, 0 | 10 << 16 | 0xffull << 32}},
             true);
        put(t, "reglist_lines_points", p.b);
    }
}

// ---- A small VU object with every symbol the game binds ----
Bytes smallObject() {
    using mkflower::VuObjectWriter;
    namespace fp = console::vu::flower;
    VuObjectWriter w;
    w.setProgram(fp::kProgramId);
    const uint32_t unpack = 0x6cu << 24 | fp::kMatrixQuadwords << 16;
    const uint64_t start = w.appendTag(fp::kMatrixQuadwords, 1, VuObjectWriter::kNoTarget,
                                       0x01u << 24 | 1 << 8 | 1, unpack);
    const char* matrixNames[4] = {"My_light_matrix", "My_lcolor_matrix", "My_rot_trans_matrix",
                                  "My_matrix"};
    for (const char* name : matrixNames) {
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        w.addSymbol(name, w.append({reinterpret_cast<const uint8_t*>(m), 64}), 64);
    }
    const uint64_t next = w.reserve(16);
    w.appendTag(0, 7, VuObjectWriter::kNoTarget, 0, 0);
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
        w.appendTag(qwc, 3, batch, 0, 0x6cu << 24 | qwc << 16 | fp::kBatchHeader);
    w.appendTag(0, 1, VuObjectWriter::kNoTarget, 0, 0x14u << 24 | fp::kDrawEntry);
    w.appendTag(0, 6, VuObjectWriter::kNoTarget, 0, 0);
    for (const char* name : {"My_cube_start", "My_torus_start", "My_ball_start", "My_wall_start"})
        w.addSymbol(name, model, 16);
    w.putTag(next, 0, 5, model, 0, 0);

    const uint32_t texel[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    w.addSymbol("My_texture1", w.append({reinterpret_cast<const uint8_t*>(texel), 16}), 16);
    w.addSymbol("My_texture2", w.append({reinterpret_cast<const uint8_t*>(texel), 16}), 16);

    // The font chain's shape: a DIRECT of one small GIF packet.
    const uint64_t gif[6] = {2 | 1ull << 15 | 1ull << 60, 0xE, 0,
                             0x3F /* TEXFLUSH */,         0,   0x61 /* FINISH */};
    const uint64_t font = w.appendTag(3, 1, VuObjectWriter::kNoTarget, 0, 0x50u << 24 | 3);
    w.append({reinterpret_cast<const uint8_t*>(gif), sizeof gif});
    w.appendTag(0, 7, VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("ascii16_texture", font, 5 * 16);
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
    put("fuzz_dma_chain", "next_loops_to_itself",
        patch({{1, 0, 2 << 28}, {1, 1, 0}}));  // My_dma_next: next, addr 0
    put("fuzz_dma_chain", "call_qwc_and_unpack",
        patch({{2, 0, 0xffff | 3 << 28}, {0, 3, 0x6cff0000}}));  // cube ref qwc, unpack num
    put("fuzz_dma_chain", "direct_too_long", patch({{6, 3, 0x5000ffff}}));
    put("fuzz_dma_chain", "bad_vif_code", patch({{0, 2, 0x7f000000}, {0, 3, 0x21000000}}));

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
