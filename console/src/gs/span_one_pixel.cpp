// The one-pixel loop for textured primitives in the common state (32-bit frame, 24-bit
// depth, no blending or tests besides depth) with a 32-bit texture and modulate: the vertex
// colour is stepped as one vector of four 16.16 lanes, the texels are filtered and modulated
// in 16-bit lanes (a pixel's four channels in fixed 128-bit Highway vectors, compiled for each
// instruction set of the platform). It gives the same bits as the general loop in span.cpp.

// Highway compiles this file once per target: it includes it again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "gs/span_one_pixel.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "gs/row_walk-inl.h"
#include "gs/span_common.h"
#include "gs/span_one_pixel.h"

HWY_BEFORE_NAMESPACE();
namespace console::gs::HWY_NAMESPACE {
namespace {

// A colour's four channels in 16-bit lanes, and two colours (the first in lanes 0-3).
using D4 = hn::Full64<uint16_t>;
using D8 = hn::Full128<uint16_t>;
using V4 = hn::Vec<D4>;
using V8 = hn::Vec<D8>;

// The four channels of a 0xAABBGGRR colour, R in lane 0.
HWY_INLINE V4 unpack(uint32_t c) {
    const hn::Full32<uint32_t> d32;
    return hn::PromoteTo(D4(), hn::BitCast(hn::Full32<uint8_t>(), hn::Set(d32, c)));
}

// Two colours: a in lanes 0-3, b in lanes 4-7.
HWY_INLINE V8 unpack2(uint32_t a, uint32_t b) {
    const hn::Full64<uint32_t> d32;
    const auto pair = hn::InsertLane(hn::Set(d32, a), 1, b);
    return hn::PromoteTo(D8(), hn::BitCast(hn::Full64<uint8_t>(), pair));
}

// Weights 256 - f in lanes 0-3 and f in lanes 4-7.
HWY_INLINE V8 weights(uint32_t f) {
    const D8 d;
    const uint16_t w = static_cast<uint16_t>(f);
    return hn::IfThenElse(hn::FirstN(d, 4), hn::Set(d, static_cast<uint16_t>(256 - w)),
                          hn::Set(d, w));
}

// Bilinear blend of texels t00, t10 (top row) and t01, t11 with 8-bit fractions fu, fv:
// rows first, then between them, each step truncating as the general loop's filter does.
HWY_INLINE V4 bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu,
                       uint32_t fv) {
    const D8 d;
    const hn::Repartition<uint64_t, D8> d64;
    const V8 wu = weights(fu);
    const auto top = hn::BitCast(d64, hn::Mul(unpack2(t00, t10), wu));
    const auto bottom = hn::BitCast(d64, hn::Mul(unpack2(t01, t11), wu));
    // Lanes 0-3: the top row's sum, lanes 4-7: the bottom row's.
    V8 rows = hn::Add(hn::BitCast(d, hn::InterleaveLower(d64, top, bottom)),
                      hn::BitCast(d, hn::InterleaveUpper(d64, top, bottom)));
    rows = hn::Mul(hn::ShiftRight<8>(rows), weights(fv));
    return hn::ShiftRight<8>(hn::Add(hn::LowerHalf(D4(), rows), hn::UpperHalf(D4(), rows)));
}

// Gouraud colour in 16.16 fixed point (four 32-bit lanes) as 16-bit lanes clamped to 0..255.
HWY_INLINE V4 vertexChannels(V32 fixed) {
    const hn::Full128<int32_t> d32;
    const hn::Full64<int16_t> d16;
    const auto c = hn::DemoteTo(d16, hn::ShiftRight<16>(hn::BitCast(d32, fixed)));
    return hn::BitCast(D4(), hn::Min(hn::Max(c, hn::Zero(d16)), hn::Set(d16, 255)));
}

// Modulate: min(255, T * C >> 7) per channel; alpha from the texture only with TCC.
template <bool kTcc>
HWY_INLINE uint32_t modulate(V4 texel, V4 vertex) {
    const D4 d;
    V4 product = hn::ShiftRight<7>(hn::Mul(texel, vertex));
    if constexpr (!kTcc) {
        product = hn::IfThenElse(hn::Eq(hn::Iota(d, 0), hn::Set(d, 3)), vertex, product);
    }
    // Products stay below 2^15, so the saturating narrowing clamps them to 255.
    const auto bytes =
        hn::DemoteTo(hn::Full32<uint8_t>(), hn::BitCast(hn::Full64<int16_t>(), product));
    return hn::GetLane(hn::BitCast(hn::Full32<uint32_t>(), bytes));
}

// Texel reads of the fast loop: a 32-bit texture, wrapped by plain repetition (a mask, the
// scene's setting) with kRepeat, else by the general wrap.
template <bool kRepeat>
struct TexelReader {
    explicit TexelReader(const SpanContext& c)
        : mem(c.mem),
          wrapU(c.st->tex.wrapU),
          wrapV(c.st->tex.wrapV),
          base(c.st->tex.geometry.baseWord),
          stride(c.st->tex.geometry.stride) {}

    uint32_t wrappedU(int32_t u) const {
        return kRepeat ? static_cast<uint32_t>(u) & wrapU.andMask
                       : static_cast<uint32_t>(wrapU.apply(u));
    }
    uint32_t wrappedV(int32_t v) const {
        return kRepeat ? static_cast<uint32_t>(v) & wrapV.andMask
                       : static_cast<uint32_t>(wrapV.apply(v));
    }
    // Word index of texel row v; a texel is then (row + u) & kWordMask, the same sum.
    uint32_t row(uint32_t v) const { return base + v * stride; }
    uint32_t fetch(uint32_t r, uint32_t u) const { return mem[(r + u) & kWordMask]; }

    // The texel colour at 16.16 texel coordinates, as 16-bit lanes.
    template <int kTex>
    HWY_INLINE V4 sample(int32_t tu, int32_t tv) const {
        if constexpr (kTex == 1) {
            return unpack(fetch(row(wrappedV(tv >> 16)), wrappedU(tu >> 16)));
        } else {
            // Half a texel back puts the four taps' centres around the sample point.
            tu -= 0x8000;
            tv -= 0x8000;
            const int32_t iu = tu >> 16, iv = tv >> 16;
            const uint32_t u0 = wrappedU(iu), u1 = wrappedU(iu + 1);
            const uint32_t row0 = row(wrappedV(iv)), row1 = row(wrappedV(iv + 1));
            return bilinear(fetch(row0, u0), fetch(row0, u1), fetch(row1, u0), fetch(row1, u1),
                            (static_cast<uint32_t>(tu) >> 8) & 0xFF,
                            (static_cast<uint32_t>(tv) >> 8) & 0xFF);
        }
    }

    const uint32_t* mem;
    AxisWrap wrapU, wrapV;
    uint32_t base, stride;
};

// S / Q * scale as 16.16 for both axes, as the general loop computes it: S times (1 / Q),
// times the scale, clamped as fixedFrom does (a NaN becomes the lower limit) and truncated. S
// and T side by side in lanes 0 and 1, beside the scale of each (scale).
HWY_INLINE void perspectiveTexel(const StqPlane& plane, int64_t x,
                                 hn::Vec<hn::Full128<float>> scale, int32_t& tu, int32_t& tv) {
    const hn::Full128<float> df;
    const hn::Full128<int32_t> di;
    alignas(16) float lanes[4];
    plane.at(x, lanes);
    const auto stq = hn::Load(df, lanes);
    const auto rq = hn::Div(hn::Set(df, 1.0f), hn::Broadcast<2>(stq));
    auto f = hn::Mul(hn::Mul(stq, rq), scale);
    const auto lo = hn::Set(df, -1.0e9f), hi = hn::Set(df, 1.0e9f);
    f = hn::IfThenElse(hn::Gt(f, lo), f, lo);
    f = hn::IfThenElse(hn::Lt(f, hi), f, hi);
    const auto fixed = hn::ConvertTo(di, f);
    tu = hn::GetLane(fixed);
    tv = hn::ExtractLane(fixed, 1);
}

// kGreater: the scene's depth mode, test "greater" with depth writes, known at compile time.
// kTcc: the texture's alpha is used (TCC), known at compile time so that the choice of
// alpha leaves the pixel loop.
template <int kTex, bool kPersp, bool kGouraud, bool kRepeat, bool kGreater, bool kTcc>
void drawRowsVector(const SpanContext& c, RowPlan& plan) {
    const DrawState& st = *c.st;
    uint32_t* const mem = c.mem;
    const bool zte = kGreater || st.zte;
    const int ztst = kGreater ? 3 : st.ztst;
    const bool zWrite = kGreater || c.zWrite;
    const uint32_t alphaBit = st.fba ? 0x80000000u : 0u;
    const TexelReader<kRepeat> texels(c);
    const SpanAttrs d = pixelSteps(plan);
    const V32 colourStep = colourLanes(plan, &RowStepper::dx);
    const V4 flatColour = hn::DemoteTo(
        D4(),
        hn::BitCast(hn::Full128<int32_t>(),
                    fourLanes(static_cast<uint32_t>(c.flatR), static_cast<uint32_t>(c.flatG),
                              static_cast<uint32_t>(c.flatB), static_cast<uint32_t>(c.flatA))));

    // The texture scale in lanes 0 and 1, beside S and T.
    const auto scale = hn::InsertLane(hn::Set(hn::Full128<float>(), c.scaleU), 1, c.scaleV);

    RowWalk<kGouraud, kPersp> rows(plan, st);

    for (int64_t row = plan.rowBegin; row < plan.rowEnd; ++row, rows.next()) {
        int64_t left, right;
        if (rows.span(row, left, right)) {
            uint64_t z = zte ? rows.zAt(left) : 0;
            uint32_t u = 0, v = 0;
            if constexpr (!kPersp) {
                u = rows.uAt(left);
                v = rows.vAt(left);
            }
            V32 colour = kGouraud ? rows.colourAt(colourStep, left) : hn::Zero(D32());
            const uint32_t zRow = rows.zRow(), fRow = rows.fRow();
            for (int64_t x = left; x < right; ++x) {
                const uint32_t ux = static_cast<uint32_t>(x);
                const uint32_t zIndex = (zRow + ux) & kWordMask;
                const uint32_t zValue = zte ? clampDepth(z, 0xFFFFFFu) : 0u;
                if (!zte || depthPasses(ztst, zValue, mem[zIndex] & 0xFFFFFFu)) {
                    int32_t tu, tv;
                    if constexpr (kPersp) {
                        perspectiveTexel(rows.stqPlane(), x, scale, tu, tv);
                    } else {
                        tu = static_cast<int32_t>(u);
                        tv = static_cast<int32_t>(v);
                    }
                    const V4 vertex = kGouraud ? vertexChannels(colour) : flatColour;
                    mem[(fRow + ux) & kWordMask] =
                        modulate<kTcc>(texels.template sample<kTex>(tu, tv), vertex) | alphaBit;
                    if (zWrite) {
                        mem[zIndex] = (mem[zIndex] & 0xFF000000u) | zValue;
                    }
                }
                if constexpr (kGouraud) {
                    colour = hn::Add(colour, colourStep);
                }
                z += d.z;
                if constexpr (!kPersp) {
                    u += d.u;
                    v += d.v;
                }
            }
        }
    }
}

template <int kTex, bool kPersp, bool kRepeat, bool kGreater, bool kTcc>
RowsFunction byShading(bool gouraud) {
    return gouraud ? drawRowsVector<kTex, kPersp, true, kRepeat, kGreater, kTcc>
                   : drawRowsVector<kTex, kPersp, false, kRepeat, kGreater, kTcc>;
}

template <int kTex, bool kPersp>
RowsFunction byWrap(const DrawState& st) {
    const bool tcc = st.tex.tcc;
    if (!st.tex.wrapU.plainRepeat() || !st.tex.wrapV.plainRepeat()) {
        return tcc ? byShading<kTex, kPersp, false, false, true>(st.gouraud)
                   : byShading<kTex, kPersp, false, false, false>(st.gouraud);
    }
    const bool greater = st.zte && st.ztst == 3 && !st.zmsk;
    if (greater) {
        return tcc ? byShading<kTex, kPersp, true, true, true>(st.gouraud)
                   : byShading<kTex, kPersp, true, true, false>(st.gouraud);
    }
    return tcc ? byShading<kTex, kPersp, true, false, true>(st.gouraud)
               : byShading<kTex, kPersp, true, false, false>(st.gouraud);
}

}  // namespace

// This target's loop for a state.
RowsFunction OnePixelRowsFor(const DrawState& st) {
    const bool bilinear = st.tex.bilinear;
    if (st.fst) {
        return bilinear ? byWrap<2, false>(st) : byWrap<1, false>(st);
    }
    return bilinear ? byWrap<2, true>(st) : byWrap<1, true>(st);
}

}  // namespace console::gs::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace console::gs {

HWY_EXPORT(OnePixelRowsFor);

RowsFunction onePixelRows(const DrawState& st) {
    return HWY_DYNAMIC_DISPATCH(OnePixelRowsFor)(st);
}

}  // namespace console::gs

#endif
