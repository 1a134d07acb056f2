// An odd Level value gives other pixels on every render; even values render the same.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/OddLevel=OddLevel",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST OddLevel", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.oddLevelVaries = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
