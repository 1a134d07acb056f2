// Makes a scratch handle on every DefineParams and never disposes it.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/LeakHandle=LeakHandle",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST LeakHandle", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.leakHandleInDefineParams = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
