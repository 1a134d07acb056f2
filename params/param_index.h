// Positions of the parameters in the host's array. Registration order fixes
// them: the host gives each registered definition the next free index, and
// index 0 is the input layer the host supplies itself.
#pragma once

#include <cstdint>

namespace fraywick {

enum class ParamIndex : std::int32_t {
  Input = 0,
  EdgeType = 1,
  EdgeColor = 2,
  Border = 3,
  EdgeSharpness = 4,
  FractalInfluence = 5,
  Scale = 6,
  StretchWidthOrHeight = 7,
  OffsetTurbulence = 8,
  Complexity = 9,
  Evolution = 10,
  EvolutionOptionsStart = 11,
  CycleEvolution = 12,
  CycleRevolutions = 13,
  RandomSeed = 14,
  EvolutionOptionsEnd = 15,
};

// Parameters the host holds after DefineParams, the input layer included.
inline constexpr std::int32_t kParamCount = 16;

// The position in the ParamDef* array (and the index updateParamUi takes).
constexpr std::int32_t paramSlot(ParamIndex index) {
  return static_cast<std::int32_t>(index);
}

}  // namespace fraywick
