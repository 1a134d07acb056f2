// The 64 x 64 evolving noise lattice.
#pragma once

#include <array>
#include <cstdint>

namespace fraywick {

inline constexpr int kLatticeSide = 64;
inline constexpr int kLatticeEntries = kLatticeSide * kLatticeSide;

// 90 degrees in 16.16 fixed degrees: the spacing of the key values.
inline constexpr std::int32_t kQuarterTurn = 5898240;

// Row-major, entry k is the k-th value produced.
struct Lattice {
  double v[kLatticeEntries];
  // Set by buildLattice when the processor can run the AVX2 sampler path.
  // Only picks the speed: every path gives the same bits.
  bool avx2Ready = false;
  // Set by buildLattice when no entry is NaN or large (the build's entries
  // lie within [-1.2, 1.2]), so that every sample is finite and s * 0 is 0.
  // Walks whose start is a fixed point of their rule may then be skipped.
  bool finiteSamples = false;
};

inline constexpr int kKeyStreams = 6;

// Starting states of the six key streams, before their warm-up: for the key
// angles keyAngle + m * step, m = -2 .. 3 (32-bit wrapping), the remainder
// modulo cycle truncated to an integer. With cycle > 0 each lies in
// [0, cycle); other cycles still give defined (saturated) states.
std::array<std::uint32_t, kKeyStreams> keySeeds(std::int32_t keyAngle, std::int32_t step,
                                                std::int32_t cycle);

// Fills every entry; allocates nothing. Expects cycle > 0.
void buildLattice(std::int32_t keyAngle, std::int32_t step, std::int32_t cycle, double fraction,
                  Lattice &lattice);

}  // namespace fraywick
