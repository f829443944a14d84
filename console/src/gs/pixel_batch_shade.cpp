// Shading a pixel batch in as many lanes as the processor offers: texture coordinates, texel
// addresses, the bilinear filter and modulation, each lane computing exactly what the one-pixel
// loop computes for its pixel. Written once over Highway, which compiles it for every
// instruction set of the build's platform (SSE4, AVX2 and AVX-512 on x86, NEON on ARM, SIMD128
// in a browser, plain 128-bit emulation anywhere) and picks the widest the processor runs.
//
// Every step is integer arithmetic or one IEEE single-precision operation, and the conversions
// and clamps are written so that no instruction set's own rules for NaN or overflow show
// through: every target gives the same bits.

// Highway compiles this file once per target: it includes it again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gs/pixel_batch_shade.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "gs/memory_layout.h"
#include "gs/pixel_batch.h"
#include "gs/span_common.h"

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// One pixel per lane, as many lanes as the target has up to the batch's widest group.
using DU = hn::CappedTag<uint32_t, PixelBatch::kShadeLanes>;
using DI = hn::RebindToSigned<DU>;
using DF = hn::RebindToFloat<DU>;
using DW = hn::Repartition<uint16_t, DU>;  // two channels of a pixel per lane pair
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;
using VW = hn::Vec<DW>;

// A pixel's colour split in two: its channels 0 and 2 (red, blue) in the low bytes of the two
// 16-bit halves of a lane (even), and its channels 1 and 3 (green, alpha) the same way (odd).
// Each channel then has 16 bits of room for the products of the filter and the modulation.
// (Pairs of vectors are passed as two values: a structure of them would not build for every
// target.)
HWY_INLINE VU evenChannels(VU colour) {
    const DU du;
    return hn::And(colour, hn::Set(du, 0x00FF00FFu));
}
HWY_INLINE VU oddChannels(VU colour) {
    return evenChannels(hn::ShiftRight<8>(colour));
}

// a + (b - a) * w / 256 per channel, truncated: (a * (256 - w) + b * w) >> 8. The sum stays
// below 65536 for 8-bit a, b and w in 0..255.
HWY_INLINE VU lerp(VU a, VU b, VW w, VW inverse) {
    const DU du;
    const DW dw;
    const VW sum = hn::Add(hn::Mul(hn::BitCast(dw, a), inverse), hn::Mul(hn::BitCast(dw, b), w));
    return hn::BitCast(du, hn::ShiftRight<8>(sum));
}

// The weight (below 256) of each pixel in both 16-bit halves of its lane.
HWY_INLINE VW pairWeight(VU weight) {
    const DW dw;
    return hn::BitCast(dw, hn::Or(weight, hn::ShiftLeft<16>(weight)));
}

// The bilinear filter of one channel pair: along U in both texel rows, then between the rows.
HWY_INLINE VU bilinear(VU t00, VU t10, VU t01, VU t11, VW wu, VW wv) {
    const DW dw;
    const VW all = hn::Set(dw, 256);
    const VU top = lerp(t00, t10, wu, hn::Sub(all, wu));
    const VU bottom = lerp(t01, t11, wu, hn::Sub(all, wu));
    return lerp(top, bottom, wv, hn::Sub(all, wv));
}

// A 16.16 channel as an integer clamped to 0..255.
HWY_INLINE VU channel(VI fixed) {
    const DI di;
    const DU du;
    return hn::BitCast(du,
                       hn::Min(hn::Max(hn::ShiftRight<16>(fixed), hn::Zero(di)), hn::Set(di, 255)));
}

// Modulate: min(255, T * C >> 7) per channel.
HWY_INLINE VU modulate(VU texel, VU vertex) {
    const DU du;
    const DW dw;
    const VW product = hn::ShiftRight<7>(hn::Mul(hn::BitCast(dw, texel), hn::BitCast(dw, vertex)));
    return hn::BitCast(du, hn::Min(product, hn::Set(dw, 255)));
}

// S / Q * size truncated to 16.16, as the one-pixel loop computes it: S times (1 / Q), times
// the size, held within +-1e9 (a NaN becomes -1e9) and truncated.
HWY_INLINE VI textureCoordinate(VF s, VF reciprocalQ, VF scale) {
    const DF df;
    const DI di;
    const VF lo = hn::Set(df, -1.0e9f), hi = hn::Set(df, 1.0e9f);
    VF x = hn::Mul(hn::Mul(s, reciprocalQ), scale);
    x = hn::IfThenElse(hn::Gt(x, lo), x, lo);
    x = hn::IfThenElse(hn::Lt(x, hi), x, hi);
    return hn::ConvertTo(di, x);
}

// On narrow targets (kLaneByLane) each lane's index is taken from its register and
// its word read straight into its lane: Highway gathers there by storing the indices and the
// read lanes and loading them back, which waits for the stores to land.
template <class D, size_t... kLane>
HWY_INLINE hn::Vec<D> readLanes(D d, const uint8_t* base, hn::Vec<hn::RebindToUnsigned<D>> bytes,
                                std::index_sequence<kLane...>) {
    using T = hn::TFromD<D>;
    hn::Vec<D> v = hn::Zero(d);
    ((v = hn::InsertLane(v, kLane,
                         [&] {
                             T word;
                             std::memcpy(&word, base + hn::ExtractLane(bytes, kLane), sizeof word);
                             return word;
                         }())),
     ...);
    return v;
}

// The words of type D's lanes at the byte offsets of the lanes of `bytes` (each a multiple of
// the word's size).
template <class D>
HWY_INLINE hn::Vec<D> gatherBytes(D d, const void* base, hn::Vec<hn::RebindToUnsigned<D>> bytes) {
    if constexpr (hn::MaxLanes(D()) <= kLaneByLane) {
        return readLanes(d, static_cast<const uint8_t*>(base), bytes,
                         std::make_index_sequence<hn::MaxLanes(D())>());
    } else {
        const hn::RebindToSigned<D> di;
        return hn::GatherOffset(d, static_cast<const hn::TFromD<D>*>(base), hn::BitCast(di, bytes));
    }
}

// The texels at the word indices (left) and at the words after them (right), each pair read as
// one 64-bit word. Every index must be below the last word of local memory.
HWY_INLINE void texelPairs(const uint32_t* mem, VU index, VU& left, VU& right) {
    const DU du;
    const hn::Repartition<uint64_t, DU> d64;
    const hn::Half<DU> dh;
    const VU bytes = hn::ShiftLeft<2>(index);
    const auto low = gatherBytes(d64, mem, hn::PromoteTo(d64, hn::LowerHalf(dh, bytes)));
    const auto high = gatherBytes(d64, mem, hn::PromoteTo(d64, hn::UpperHalf(dh, bytes)));
    // A pair's first word is the low half of its 64 bits.
    left = hn::ConcatEven(du, hn::BitCast(du, high), hn::BitCast(du, low));
    right = hn::ConcatOdd(du, hn::BitCast(du, high), hn::BitCast(du, low));
}

HWY_INLINE VU texels(const uint32_t* mem, VU index) {
    const DU du;
    return gatherBytes(du, mem, hn::ShiftLeft<2>(index));
}

// Whether a group of lanes' indices run on one word after another (lane holds 0, 1, 2, ...).
HWY_INLINE bool inOrder(const uint32_t* indices, VU lane) {
    const DU du;
    return hn::AllTrue(du, hn::Eq(hn::LoadU(du, indices), hn::Add(hn::Set(du, indices[0]), lane)));
}

// Writes the shaded pixels i.. of the batch (a group of lanes, pixels[k] for pixel i + k) and
// their depths. A whole group whose frame words and depth words each run on in order, as the
// pixels of a row usually do, is written with one store each; else one pixel after another.
// Either way every word ends as the one-pixel order leaves it: words in order hold no repeats,
// and a pixel's depth word is its frame word or in rows apart from the frame's.
HWY_INLINE void writeGroup(const BatchShading& sh, const PixelBatch& batch, int i, VU pixels,
                           VU lane) {
    const DU du;
    const int lanes = static_cast<int>(hn::Lanes(du));
    const int n = std::min(lanes, batch.count - i);
    if (n == lanes && inOrder(batch.frameIndex + i, lane) &&
        (!sh.depthWrite || inOrder(batch.depthIndex + i, lane))) {
        hn::StoreU(pixels, du, sh.mem + batch.frameIndex[i]);
        if (sh.depthWrite) {
            uint32_t* const words = sh.mem + batch.depthIndex[i];
            const VU kept = hn::And(hn::LoadU(du, words), hn::Set(du, 0xFF000000u));
            hn::StoreU(hn::Or(kept, hn::LoadU(du, batch.depth + i)), du, words);
        }
        return;
    }
    alignas(64) uint32_t out[PixelBatch::kShadeLanes];
    hn::Store(pixels, du, out);
    writeBatch(sh, batch, i, n, out);
}

template <int kTex, bool kPersp>
HWY_INLINE void shade(const BatchShading& sh, PixelBatch& batch) {
    const DU du;
    const DI di;
    const DF df;
    const int lanes = static_cast<int>(hn::Lanes(du));
    const uint32_t* const mem = sh.mem;
    const VI maskU = hn::Set(di, static_cast<int32_t>(sh.maskU));
    const VI maskV = hn::Set(di, static_cast<int32_t>(sh.maskV));
    const VI base = hn::Set(di, static_cast<int32_t>(sh.texBase));
    const VI stride = hn::Set(di, static_cast<int32_t>(sh.texStride));
    const VU wordMask = hn::Set(du, kWordMask);
    const VI one = hn::Set(di, 1);
    const VF scaleU = hn::Set(df, sh.scaleU), scaleV = hn::Set(df, sh.scaleV);
    const VU alphaBit = hn::Set(du, sh.alphaBit);
    const VU lane = hn::Iota(du, 0);

    for (int i = 0; i < batch.count; i += lanes) {
        VF s, t, q, unused;
        hn::LoadInterleaved4(df, batch.coords + i * 4, s, t, q, unused);
        VI tu, tv;
        if constexpr (kPersp) {
            const VF rq = hn::Div(hn::Set(df, 1.0f), q);
            tu = textureCoordinate(s, rq, scaleU);
            tv = textureCoordinate(t, rq, scaleV);
        } else {
            tu = hn::BitCast(di, s);
            tv = hn::BitCast(di, t);
        }

        VU texelEven, texelOdd;
        if constexpr (kTex == 1) {
            const VI u = hn::And(hn::ShiftRight<16>(tu), maskU);
            const VI v = hn::And(hn::ShiftRight<16>(tv), maskV);
            const VI row = hn::Add(base, hn::Mul(v, stride));
            const VU texel = texels(mem, hn::And(hn::BitCast(du, hn::Add(row, u)), wordMask));
            texelEven = evenChannels(texel);
            texelOdd = oddChannels(texel);
        } else {
            // Half a texel back puts the four taps' centres around the sample point.
            tu = hn::Sub(tu, hn::Set(di, 0x8000));
            tv = hn::Sub(tv, hn::Set(di, 0x8000));
            const VU byte = hn::Set(du, 0xFF);
            const VW wu = pairWeight(hn::And(hn::ShiftRight<8>(hn::BitCast(du, tu)), byte));
            const VW wv = pairWeight(hn::And(hn::ShiftRight<8>(hn::BitCast(du, tv)), byte));
            const VI iu = hn::ShiftRight<16>(tu), iv = hn::ShiftRight<16>(tv);
            const VI u0 = hn::And(iu, maskU);
            const VI u1 = hn::And(hn::Add(iu, one), maskU);
            const VI row0 = hn::Add(base, hn::Mul(hn::And(iv, maskV), stride));
            const VI row1 = hn::Add(base, hn::Mul(hn::And(hn::Add(iv, one), maskV), stride));
            const VU at0 = hn::And(hn::BitCast(du, hn::Add(row0, u0)), wordMask);
            const VU at1 = hn::And(hn::BitCast(du, hn::Add(row1, u0)), wordMask);
            VU t00, t10, t01, t11;
            // Where every right-hand texel is the word after its left-hand one (no wrap at
            // the texture's right edge nor at the end of memory), each pair is read at once.
            const auto apart = hn::Or(hn::RebindMask(du, hn::Eq(u0, maskU)),
                                      hn::Or(hn::Eq(at0, wordMask), hn::Eq(at1, wordMask)));
            if (hn::AllFalse(du, apart)) {
                texelPairs(mem, at0, t00, t10);
                texelPairs(mem, at1, t01, t11);
            } else {
                t00 = texels(mem, at0);
                t10 = texels(mem, hn::And(hn::BitCast(du, hn::Add(row0, u1)), wordMask));
                t01 = texels(mem, at1);
                t11 = texels(mem, hn::And(hn::BitCast(du, hn::Add(row1, u1)), wordMask));
            }
            texelEven = bilinear(evenChannels(t00), evenChannels(t10), evenChannels(t01),
                                 evenChannels(t11), wu, wv);
            texelOdd = bilinear(oddChannels(t00), oddChannels(t10), oddChannels(t01),
                                oddChannels(t11), wu, wv);
        }

        VI r, g, b, a;
        hn::LoadInterleaved4(di, batch.colour + i * 4, r, g, b, a);
        const VU vertexEven = hn::Or(channel(r), hn::ShiftLeft<16>(channel(b)));
        const VU vertexOdd = hn::Or(channel(g), hn::ShiftLeft<16>(channel(a)));
        const VU even = modulate(texelEven, vertexEven);
        VU odd = modulate(texelOdd, vertexOdd);
        if (!sh.tcc) {
            // Alpha from the vertex colour when the texture's alpha is not used.
            const VU alpha = hn::Set(du, 0xFFFF0000u);
            odd = hn::Or(hn::AndNot(alpha, odd), hn::And(alpha, vertexOdd));
        }
        writeGroup(sh, batch, i, hn::Or(hn::Or(even, hn::ShiftLeft<8>(odd)), alphaBit), lane);
    }
    batch.count = 0;
}

}  // namespace

void ShadeNearestUV(const BatchShading& sh, PixelBatch& batch) {
    shade<1, false>(sh, batch);
}
void ShadeNearestSTQ(const BatchShading& sh, PixelBatch& batch) {
    shade<1, true>(sh, batch);
}
void ShadeBilinearUV(const BatchShading& sh, PixelBatch& batch) {
    shade<2, false>(sh, batch);
}
void ShadeBilinearSTQ(const BatchShading& sh, PixelBatch& batch) {
    shade<2, true>(sh, batch);
}

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace console::gs {

HWY_EXPORT(ShadeNearestUV);
HWY_EXPORT(ShadeNearestSTQ);
HWY_EXPORT(ShadeBilinearUV);
HWY_EXPORT(ShadeBilinearSTQ);

template <>
void shadeBatch<1, false>(const BatchShading& sh, PixelBatch& batch) {
    HWY_DYNAMIC_DISPATCH(ShadeNearestUV)(sh, batch);
}
template <>
void shadeBatch<1, true>(const BatchShading& sh, PixelBatch& batch) {
    HWY_DYNAMIC_DISPATCH(ShadeNearestSTQ)(sh, batch);
}
template <>
void shadeBatch<2, false>(const BatchShading& sh, PixelBatch& batch) {
    HWY_DYNAMIC_DISPATCH(ShadeBilinearUV)(sh, batch);
}
template <>
void shadeBatch<2, true>(const BatchShading& sh, PixelBatch& batch) {
    HWY_DYNAMIC_DISPATCH(ShadeBilinearSTQ)(sh, batch);
}

}  // namespace console::gs

#endif
