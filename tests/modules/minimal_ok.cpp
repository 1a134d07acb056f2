// The minimal effect with no fault: every check passes.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/Minimal=Minimal",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST Minimal", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
