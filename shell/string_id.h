// Indices of the localisable strings; the index in each key equals its
// position in the table.
#pragma once

#include <cstdint>

namespace fraywick {

enum class StringId : std::int32_t {
  AboutText = 0,
  EdgeType = 1,
  EdgeTypeChoices = 2,
  EdgeColor = 3,
  Border = 4,
  EdgeSharpness = 5,
  FractalInfluence = 6,
  Scale = 7,
  StretchWidthOrHeight = 8,
  OffsetTurbulence = 9,
  Complexity = 10,
  Evolution = 11,
  EvolutionOptions = 12,
  CycleEvolution = 13,  // a single space: the checkbox's own label carries the text
  CycleEvolutionLabel = 14,
  CycleRevolutions = 15,
  RandomSeed = 16,
  SuiteAcquireFailed = 17,
  SuiteReleaseFailed = 18,
};

inline constexpr std::int32_t kStringCount = 19;

// The index getString expects.
constexpr std::int32_t stringIndex(StringId id) {
  return static_cast<std::int32_t>(id);
}

}  // namespace fraywick
