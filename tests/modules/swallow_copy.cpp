// Answers 0 when the host's copyRaster fails, hiding the failure.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/SwallowCopy=SwallowCopy",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST SwallowCopy", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.swallowCopyRasterCode = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
