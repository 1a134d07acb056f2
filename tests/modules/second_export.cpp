// Exports a second function beside the entry point.
#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/SecondExport=SecondExport",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST SecondExport", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

// No fault is switched on, so EffectMain behaves as in the minimal effect. The helper's C linkage
// and default visibility put its plain name among the module's exports.
constexpr testmod::Faults kFaults{};

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)

extern "C" __attribute__((visibility("default"))) int TestModuleHelper() {
  return 1;
}
