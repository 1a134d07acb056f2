// Reads the parameter entries of a render without testing them for null.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/NullCrash=NullCrash",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST NullCrash", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.trustParamEntries = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
