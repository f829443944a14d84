// The chains of flower.elf.
//
// My_dma_start:  cnt, 16 quadwords: UNPACK of the four matrices into VU1 quadwords 0..15;
//                the matrices are the chain's own data (My_light_matrix, My_lcolor_matrix,
//                My_rot_trans_matrix, My_matrix)
// My_dma_next:   call to a model chain (the game rewrites its address word)
//                end
// model chain:   per batch of up to 60 triangles: ref tags UNPACKing the batch (header and
//                vertices) into quadwords 16.., then cnt 0 with MSCAL; finally ret
// ascii16_texture: cnt with DIRECT of three GIF packets: the 4-bit font image to block
//                0x3E00 (buffer width 128) and its colour table to block 0x3F00; then end
#include "flower.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "models.h"
#include "ps2vpu.h"
#include "textures.h"
#include "vu/flower_program.h"
#include "vuobj_writer.h"
#include "wire/gif_tag.h"
#include "wire/vif_code.h"

namespace mkflower {
namespace {

namespace fp = console::vu::flower;

using console::wire::kVifDirect;
using console::wire::kVifMscal;
using console::wire::vifCode;
using console::wire::vifStcycl;

// UNPACK V4-32 of num quadwords (1..256) to VU1 address addr.
uint32_t vifUnpackV4(uint32_t num, uint32_t addr) {
    return console::wire::vifUnpack(3, 0, num, addr);
}

template <typename T>
std::span<const uint8_t> asBytes(const std::vector<T>& v) {
    return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// A quadword of a GIF packet.
struct Qw {
    uint64_t lo, hi;
};

// GS registers of an upload of a w x h rectangle to block dbp, width dbw (x 64), mode psm.
void uploadHeader(std::vector<Qw>& out, uint32_t dbp, uint32_t dbw, uint32_t psm, uint32_t w,
                  uint32_t h, uint32_t imageQwc, bool last) {
    ps2_gs_bitbltbuf blt{};
    blt.DBP = dbp;
    blt.DBW = dbw;
    blt.DPSM = psm;
    ps2_gs_trxreg size{};
    size.RRW = w;
    size.RRH = h;
    ps2_gs_trxdir dir{};  // host to local
    const auto registers = console::wire::adPacket<Qw>({{PS2_GS_BITBLTBUF, blt},
                                                        {PS2_GS_TRXPOS, ps2_gs_trxpos{}},
                                                        {PS2_GS_TRXREG, size},
                                                        {PS2_GS_TRXDIR, dir}},
                                                       false);
    out.insert(out.end(), registers.begin(), registers.end());
    out.push_back(console::wire::GifTag::image(imageQwc, last).encode<Qw>());
}

void appendBytesAsQw(std::vector<Qw>& out, std::span<const uint8_t> bytes) {
    const std::size_t at = out.size();
    out.resize(at + (bytes.size() + 15) / 16);
    std::memcpy(out.data() + at, bytes.data(), bytes.size());
}

// A model's data (batches) and its chain; returns the chain's offset.
uint64_t addModel(VuObjectWriter& w, const Model& model) {
    struct Batch {
        uint64_t data;
        uint32_t quadwords;
    };
    std::vector<Batch> batches;
    for (std::size_t first = 0; first < model.vertices.size(); first += fp::kMaxBatchVertices) {
        const auto count = static_cast<uint32_t>(
            std::min<std::size_t>(fp::kMaxBatchVertices, model.vertices.size() - first));
        const uint32_t header[4] = {count, model.twoSided ? fp::kFlagTwoSided : 0u, 0, 0};
        const uint64_t at = w.append({reinterpret_cast<const uint8_t*>(header), 16});
        w.append(
            {reinterpret_cast<const uint8_t*>(&model.vertices[first]), count * sizeof(Vertex)});
        batches.push_back({at, 1 + count * fp::kVertexQuadwords});
    }
    const uint64_t chain = w.reserve(0);
    for (const Batch& b : batches) {
        for (uint32_t done = 0; done < b.quadwords; done += 256) {
            const uint32_t n = std::min<uint32_t>(256, b.quadwords - done);
            w.appendTag(n, PS2_DMATAG_REF, b.data + done * 16, 0,
                        vifUnpackV4(n, fp::kBatchHeader + done));
        }
        w.appendTag(0, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget, 0,
                    vifCode(kVifMscal, fp::kDrawEntry));
    }
    w.appendTag(0, PS2_DMATAG_RET, VuObjectWriter::kNoTarget, 0, 0);
    return chain;
}

}  // namespace

std::vector<uint8_t> buildFlower() {
    VuObjectWriter w;
    w.setProgram(fp::kProgramId);

    // The per-object chain with its matrices, identity until the game writes them.
    const uint64_t start =
        w.appendTag(fp::kMatrixQuadwords, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget,
                    vifStcycl(1, 1), vifUnpackV4(fp::kMatrixQuadwords, 0));
    const char* matrixNames[4] = {"My_light_matrix", "My_lcolor_matrix", "My_rot_trans_matrix",
                                  "My_matrix"};
    for (const char* name : matrixNames) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const uint64_t at = w.append({reinterpret_cast<const uint8_t*>(identity), 64});
        w.addSymbol(name, at, 64);
    }
    const uint64_t next = w.reserve(16);
    w.appendTag(0, PS2_DMATAG_END, VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("My_dma_start", start, next + 32 - start);
    w.addSymbol("My_dma_next", next, 16);

    const uint64_t cube = addModel(w, makeBlock());
    const uint64_t torus = addModel(w, makePaddle());
    const uint64_t ball = addModel(w, makeBall());
    const uint64_t wall = addModel(w, makeWall());
    w.addSymbol("My_cube_start", cube, 16);
    w.addSymbol("My_torus_start", torus, 16);
    w.addSymbol("My_ball_start", ball, 16);
    w.addSymbol("My_wall_start", wall, 16);
    // Until the game picks a model, the chain draws the block.
    w.putTag(next, 0, PS2_DMATAG_CALL, cube, 0, 0);

    w.addSymbol("My_texture1", w.append(asBytes(makeBodyTexture())), 128 * 128 * 4);
    w.addSymbol("My_texture2", w.append(asBytes(makeWallTexture())), 128 * 128 * 4);

    // The font upload: image and colour table in one DIRECT.
    std::vector<Qw> gif;
    const std::vector<uint8_t> font = packFont(makeFontIndices());
    uploadHeader(gif, 0x3e00, 2, PS2_GS_PSMT4, kFontWidth, kFontHeight,
                 static_cast<uint32_t>(font.size() / 16), false);
    appendBytesAsQw(gif, font);
    const auto clut = fontColourTable();
    uploadHeader(gif, 0x3f00, 1, PS2_GS_PSMCT32, 16, 1, 4, true);
    appendBytesAsQw(gif, {reinterpret_cast<const uint8_t*>(clut.data()), sizeof clut});
    const auto qwc = static_cast<uint32_t>(gif.size());
    const uint64_t fontChain =
        w.appendTag(qwc, PS2_DMATAG_CNT, VuObjectWriter::kNoTarget, 0, vifCode(kVifDirect, qwc));
    w.append(asBytes(gif));
    w.appendTag(0, PS2_DMATAG_END, VuObjectWriter::kNoTarget, 0, 0);
    w.addSymbol("ascii16_texture", fontChain, (qwc + 2) * 16);

    return w.bytes();
}

}  // namespace mkflower
