// Which sampler path this processor can run. Asked once per lattice build,
// so nothing is cached in static data.
#pragma once

namespace fraywick {

// True when the processor has AVX2 and the operating system saves the wide
// registers. Every path gives the same bits; this only picks the fastest.
bool cpuHasAvx2();

}  // namespace fraywick
