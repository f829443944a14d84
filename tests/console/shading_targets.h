// The batched loop's shading instruction sets that this processor runs (Highway's targets),
// each chosen in turn for the calls of visit(name); the choice goes back to the widest after.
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
