// Registers a slider whose default lies above its valid range.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/BadDefault=BadDefault",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST BadDefault", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.defaultBeyondRange = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
