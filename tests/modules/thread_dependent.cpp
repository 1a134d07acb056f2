// Pixels computed off the first thread of a render come out different.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/ThreadDependent=ThreadDependent",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST ThreadDependent", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.threadDependentOutput = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
