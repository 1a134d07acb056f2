// Every pixel passes through one shared scratch field: a data race only a race detector sees.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/RacyScratch=RacyScratch",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST RacyScratch", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.racyScratch = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
