// Filling the lattice's entries from its generators, in two forms that give
// the same bits: one entry at a time, and eight at a time with AVX2.
#pragma once

#include <array>
#include <cstdint>

#include "render/lattice.h"

namespace fraywick {

// The generators' states before the first entry: the time offset's, and the
// key streams' after their warm-up.
struct LatticeStreams {
  std::uint32_t time = 0;
  std::array<std::uint32_t, kKeyStreams> key{};
};

// Far above any entry the build makes, far below any that could take a
// weighted sum of sixteen to infinity.
inline constexpr double kLargestEntry = 1048576.0;

// Fills all kLatticeEntries entries of v. True when every entry's size is
// at most kLargestEntry (false for NaN): Lattice::finiteSamples.
bool fillLatticeBase(LatticeStreams streams, double fraction, double *v);

#if defined(__x86_64__)
// fillLatticeBase's entries and answer; only where the processor has AVX2.
bool fillLatticeAvx2(LatticeStreams streams, double fraction, double *v);
#endif

}  // namespace fraywick
