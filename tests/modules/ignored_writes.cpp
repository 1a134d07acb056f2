// Sets a reply flag on every command number it ignores.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/IgnoredWrites=IgnoredWrites",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST IgnoredWrites", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{.writeReplyOnIgnored = true};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
