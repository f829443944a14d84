// The font loop's rows a group of pixels at a time: the group's depths tested, its indices read
// and its entries looked up at once, and its frame and depth words merged and written. Written
// once over Highway, which compiles it for every instruction set of the build's platform (SSE4,
// AVX2 and AVX-512 on x86, NEON on ARM, SIMD128 in a browser, plain 128-bit emulation
// anywhere) and picks the widest the processor runs: a group is as many pixels as its vectors
// have lanes, up to eight, and every instruction set leaves the same bits.

// Highway compiles this file once per target: it includes it again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gs/font_groups.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "gs/font_groups.h"
#include "gs/memory_layout.h"
#include "gs/span_common.h"

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The entries of a font row's tables (one per 4-bit index).
constexpr size_t kEntries = 16;
// One pixel per lane, up to eight: a glyph's row of eight pixels is then one whole group.
constexpr size_t kMostLanes = 8;
using DU = hn::CappedTag<uint32_t, kMostLanes>;
using DI = hn::RebindToSigned<DU>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using MU = hn::Mask<DU>;

// AxisWrap::apply() in every lane.
HWY_INLINE VI wrapLanes(VI c, const AxisWrap& w) {
    const DI di;
    c = hn::Min(hn::Max(c, hn::Set(di, w.lo)), hn::Set(di, w.hi));
    return hn::Or(hn::And(c, hn::Set(di, static_cast<int32_t>(w.andMask))),
                  hn::Set(di, static_cast<int32_t>(w.orMask)));
}

// Lanes whose word lies in [first, first + n) (words below 2^20: the differences fit).
HWY_INLINE MU within(VU words, uint32_t first, int n) {
    const DU du;
    const DI di;
    const VI offset = hn::BitCast(di, hn::Sub(words, hn::Set(du, first)));
    return hn::RebindMask(du,
                          hn::And(hn::Gt(offset, hn::Set(di, -1)), hn::Lt(offset, hn::Set(di, n))));
}

// One of the 16 entries of the table for each lane's index (0 to 15): the table is looked up
// in parts as wide as the vector, and each lane takes its part's.
HWY_INLINE VU lookUp(const uint32_t* table, VU index) {
    const DU du;
    const DI di;
    const size_t lanes = hn::Lanes(du);
    const auto inPart = hn::IndicesFromVec(du, hn::And(index, hn::Set(du, lanes - 1)));
    VU entry = hn::TableLookupLanes(hn::LoadU(du, table), inPart);
    for (size_t part = lanes; part < kEntries; part += lanes) {
        const MU fromPart = hn::RebindMask(
            du, hn::Gt(hn::BitCast(di, index), hn::Set(di, static_cast<int32_t>(part) - 1)));
        entry = hn::IfThenElse(fromPart, hn::TableLookupLanes(hn::LoadU(du, table + part), inPart),
                               entry);
    }
    return entry;
}

// words[0, n) in the first n lanes (n from 1 to the lanes; zeros in the lanes after them). A
// group shorter than the vector goes through a copy: no word after the group is read, not even
// past the end of local memory.
HWY_INLINE VU loadWords(const uint32_t* words, int n) {
    const DU du;
    if (static_cast<size_t>(n) == hn::Lanes(du)) {
        return hn::LoadU(du, words);
    }
    alignas(64) uint32_t copy[kMostLanes] = {};
    std::copy_n(words, n, copy);
    return hn::Load(du, copy);
}

// Writes the first n lanes to words[0, n), and no other word.
HWY_INLINE void storeWords(VU v, uint32_t* words, int n) {
    const DU du;
    if (static_cast<size_t>(n) == hn::Lanes(du)) {
        hn::StoreU(v, du, words);
        return;
    }
    alignas(64) uint32_t copy[kMostLanes];
    hn::Store(v, du, copy);
    std::copy_n(copy, n, words);
}

// Writes the lanes of pass to words[0, n): the bits of keep from the word there, the others
// from value. The other lanes' words are written back as they were.
HWY_INLINE void mergeWords(uint32_t* words, int n, MU pass, VU keep, VU value) {
    const VU old = loadWords(words, n);
    storeWords(hn::IfThenElse(pass, hn::Or(hn::AndNot(keep, value), hn::And(old, keep)), old),
               words, n);
}

}  // namespace

int64_t DrawFontGroups(const FontRow& row, int64_t x, int64_t right) {
    const DU du;
    const DI di;
    const int lanes = static_cast<int>(hn::Lanes(du));
    uint32_t* const mem = row.mem;
    const VU lane = hn::Iota(du, 0);
    VU u = hn::Add(hn::Set(du, row.u), hn::Mul(lane, hn::Set(du, row.du)));
    VU v = hn::Add(hn::Set(du, row.v), hn::Mul(lane, hn::Set(du, row.dv)));
    const VU groupDu = hn::Set(du, row.du * static_cast<uint32_t>(lanes));
    const VU groupDv = hn::Set(du, row.dv * static_cast<uint32_t>(lanes));
    const VI z = hn::Set(di, static_cast<int32_t>(row.z));
    const VU depthBits = hn::Set(du, 0xFFFFFFu);
    const VU texBase = hn::Set(du, row.texBase), texStride = hn::Set(du, row.texStride);
    const bool depthWrite = row.zte && row.zWrite;

    for (; x < right; x += lanes) {
        const int n = static_cast<int>(std::min<int64_t>(lanes, right - x));
        const auto count = static_cast<uint32_t>(n);
        const uint32_t f0 = (row.fRow + static_cast<uint32_t>(x)) & kWordMask;
        const uint32_t z0 = (row.zRow + static_cast<uint32_t>(x)) & kWordMask;
        // Runs of words that wrap at the end of memory, and depth words that are other
        // pixels' frame words of the group, need the one-pixel order.
        if (f0 + count > kLocalMemoryWords ||
            (row.zte &&
             (z0 + count > kLocalMemoryWords || (z0 != f0 && z0 - f0 + count < 2 * count)))) {
            break;
        }
        const MU live = hn::FirstN(du, count);

        // The texels' nibble addresses and words; a texel among the words the group writes
        // would be read after some of those writes one pixel at a time.
        const VI iu = wrapLanes(hn::ShiftRight<16>(hn::BitCast(di, u)), row.wrapU);
        const VI iv = wrapLanes(hn::ShiftRight<16>(hn::BitCast(di, v)), row.wrapV);
        const VU nibble = hn::And(
            hn::Add(hn::Add(texBase, hn::Mul(hn::BitCast(du, iv), texStride)), hn::BitCast(du, iu)),
            hn::Set(du, kNibbleMask));
        const VU texelWords = hn::ShiftRight<3>(nibble);
        MU meets = within(texelWords, f0, n);
        if (depthWrite) {
            meets = hn::Or(meets, within(texelWords, z0, n));
        }
        if (!hn::AllFalse(du, hn::And(meets, live))) {
            break;
        }

        MU pass = live;
        if (row.zte && row.ztst != 1) {
            const VI old = hn::BitCast(di, hn::And(loadWords(mem + z0, n), depthBits));
            switch (row.ztst) {
                case 0:
                    pass = hn::FirstN(du, 0);
                    break;
                case 2:  // z >= old (both below 2^24)
                    pass = hn::AndNot(hn::RebindMask(du, hn::Gt(old, z)), live);
                    break;
                default:
                    pass = hn::And(live, hn::RebindMask(du, hn::Gt(z, old)));
                    break;
            }
        }
        if (!hn::AllFalse(du, pass)) {
            // Every lane's texel word lies in local memory (the nibble address is wrapped),
            // so the lanes past the group read nothing outside it.
            const VU texels = hn::GatherIndex(du, mem, hn::BitCast(di, texelWords));
            const VU shift = hn::ShiftLeft<2>(hn::And(nibble, hn::Set(du, 7u)));
            const VU index = hn::And(hn::Shr(texels, shift), hn::Set(du, 0xFu));
            mergeWords(mem + f0, n, pass, lookUp(row.keep, index), lookUp(row.value, index));
            if (depthWrite) {
                // Read after the frame words are written: they may be these very words.
                mergeWords(mem + z0, n, pass, lookUp(row.depthKeep, index), hn::BitCast(du, z));
            }
        }
        u = hn::Add(u, groupDu);
        v = hn::Add(v, groupDv);
    }
    return x;
}

// This target's group function, or nullptr where it has too few lanes for groups to pay.
FontGroupsFunction ChooseFontGroups() {
    return hn::MaxLanes(DU()) > kLaneByLane ? &DrawFontGroups : nullptr;
}

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace console::gs {

HWY_EXPORT(ChooseFontGroups);

FontGroupsFunction fontGroups() {
    return HWY_DYNAMIC_DISPATCH(ChooseFontGroups)();
}

}  // namespace console::gs

#endif
