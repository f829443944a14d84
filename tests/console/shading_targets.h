// The instruction sets of the GS's Highway loops (the batched loop's listing and shading, the
// one-pixel loop) that this processor runs, each chosen in turn for the calls of visit(name);
// the choice goes back to the widest after. A loop's functions are chosen when its state's
// loops are (loopsOf, chooseLoops), so choose them within visit.
#pragma once

#include <hwy/targets.h>

#include <cstdint>

template <typename Visit>
void forEachShadingTarget(Visit visit) {
#if HWY_COMPILE_ONLY_STATIC
    // Built for one instruction set only (the page, the ARM check): no choice to make.
    visit("static");
#else
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        visit(hwy::TargetName(target));
    }
    hwy::SetSupportedTargetsForTest(0);
#endif
}
