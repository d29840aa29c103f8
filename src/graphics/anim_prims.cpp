// The main object's primitives of the shape animator: `.planned`.
#include "graphics/graphic_objects.h"
#include "primitives/registry.h"
#include "graphics/shape_anim.h"

namespace qm {

namespace {

// The steps planned for the page shown; those of hidden pages wait uncounted.
void primPlanned(ProcessContext& cx, int32_t n) {
    finish(cx, n, makeInt(static_cast<int32_t>(std::min<std::size_t>(shapeAnimator().planned(), INT32_MAX))));
}

const PrimitiveRow kAnimationPrimitives[] = {
    {".planned", DescKind::Main, 0, false, etFun, primPlanned},
};

} // namespace

void registerAnimationPrimitives(tMainLogoObject& main) { addPrimitives(main.procedures, kAnimationPrimitives); }

} // namespace qm
