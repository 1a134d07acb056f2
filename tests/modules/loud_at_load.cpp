// Runs a constructor at load that writes to standard error.
#include <unistd.h>

#include "fxres_section.h"
#include "minimal_effect.h"

namespace {

constexpr testmod::Registration kRegistration{"$$$/Test/Name/LoudAtLoad=LoudAtLoad",
                                              "$$$/Test/Category/Test=Test", "EffectMain",
                                              "TEST LoudAtLoad", testmod::kVersion};
TESTMOD_FXRES_SECTION(kRegistration);

constexpr testmod::Faults kFaults{};

// The loader runs this while it loads the module, before EffectMain can be called.
[[gnu::constructor]] void announce() {
  // sizeof counts the NUL, so the write passes one less: 19 bytes, newline included.
  static const char kText[] = "test module loaded\n";
  (void)!write(2, kText, sizeof(kText) - 1);
}

}  // namespace

TESTMOD_EFFECT_MAIN(kFaults)
