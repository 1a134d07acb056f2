// The fifteen registrations of DefineParams, as data. One record is reused
// for all of them and cleared only where `clearFirst` says, so every field a
// row does not write keeps what the rows before it left: the host receives
// those carried-over fields as part of the definition. The comment beside
// each row names what it carries over with a value other than 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/flags.h"
#include "host/records.h"
#include "params/field_write.h"
#include "shell/string_id.h"

namespace fraywick {

inline constexpr std::int32_t kNoString = -1;

struct Registration {
  bool clearFirst = false;                     // all 176 bytes set to 0 first
  std::int32_t nameString = kNoString;         // copied into `name`
  std::int32_t textPointerString = kNoString;  // `choices` / `label`, fetched after the name
  std::span<const FieldWrite> writes;          // every other field the row writes
};

namespace registration {

constexpr std::int64_t fixed(std::int32_t whole) {
  return std::int64_t{whole} * 65536;
}

template <std::size_t N, std::size_t M>
constexpr std::array<FieldWrite, N + M> join(const std::array<FieldWrite, N> &a,
                                             const std::array<FieldWrite, M> &b) {
  std::array<FieldWrite, N + M> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N + i] = b[i];
  return out;
}

// What a FixedSlider row writes; the range and value arguments are whole
// numbers, stored as 16.16.
constexpr std::array<FieldWrite, 11> fixedSlider(std::int32_t id, std::int32_t value,
                                                 std::int32_t validMin, std::int32_t validMax,
                                                 std::int32_t sliderMin, std::int32_t sliderMax,
                                                 std::int32_t defaultValue,
                                                 std::uint32_t precision) {
  return {{{kId, id},
           {kKind, fx::FixedSlider},
           {kText1First, 0},
           {kText2First, 0},
           {kSliderValue, fixed(value)},
           {kValidMin, fixed(validMin)},
           {kValidMax, fixed(validMax)},
           {kSliderMin, fixed(sliderMin)},
           {kSliderMax, fixed(sliderMax)},
           {kSliderDefault, fixed(defaultValue)},
           {kPrecision, precision}}};
}

// What an IntSlider row writes: the same fields but `precision`.
constexpr std::array<FieldWrite, 10> intSlider(std::int32_t id, std::int32_t value,
                                               std::int32_t validMin, std::int32_t validMax,
                                               std::int32_t sliderMin, std::int32_t sliderMax,
                                               std::int32_t defaultValue) {
  return {{{kId, id},
           {kKind, fx::IntSlider},
           {kText1First, 0},
           {kText2First, 0},
           {kSliderValue, value},
           {kValidMin, validMin},
           {kValidMax, validMax},
           {kSliderMin, sliderMin},
           {kSliderMax, sliderMax},
           {kSliderDefault, defaultValue}}};
}

constexpr std::array<FieldWrite, 1> paramFlags(std::uint32_t flags) {
  return {{{kParamFlags, flags}}};
}

// Alpha 255, red 153, green 51, blue 0: the bytes FF 99 33 00.
inline constexpr std::int64_t kEdgeColorDefault = 0x003399FF;

inline constexpr std::uint32_t kFlag20 = fx::kParamFlag20;
inline constexpr std::uint32_t kFlag40 = fx::kParamFlagRefreshOnChange;

inline constexpr std::array<FieldWrite, 6> kEdgeType{{{kId, 1},
                                                      {kKind, fx::Popup},
                                                      {kParamFlags, kFlag40},
                                                      {kPopupValue, 1},
                                                      {kChoiceCount, 8},
                                                      {kDefaultChoice, 1}}};
inline constexpr std::array<FieldWrite, 5> kEdgeColor{{{kId, 10},
                                                       {kKind, fx::Color},
                                                       {kUiFlags, fx::kUiFlagDisabled},
                                                       {kColorValue, kEdgeColorDefault},
                                                       {kDefaultColor, kEdgeColorDefault}}};
inline constexpr auto kBorder = fixedSlider(2, 8, 0, 500, 0, 32, 8, 2);
inline constexpr auto kEdgeSharpness = fixedSlider(3, 1, 0, 10, 0, 2, 1, 2);
inline constexpr auto kFractalInfluence =
    join(fixedSlider(4, 1, 0, 1, 0, 1, 1, 2), paramFlags(kFlag20));
inline constexpr auto kScale = join(fixedSlider(5, 100, 10, 1000, 20, 300, 100, 1), paramFlags(0));
inline constexpr auto kStretch =
    join(fixedSlider(6, 0, -100, 100, -5, 5, 0, 2), paramFlags(kFlag20));
inline constexpr std::array<FieldWrite, 7> kOffset{{{kId, 7},
                                                    {kKind, fx::Point},
                                                    {kPointX, 0},
                                                    {kPointY, 0},
                                                    {kPointByte43, 0},
                                                    {kPointDefaultX, 0},
                                                    {kPointDefaultY, 0}}};
inline constexpr auto kComplexity = intSlider(8, 2, 1, 10, 1, 6, 2);
inline constexpr std::array<FieldWrite, 5> kEvolution{
    {{kId, 9}, {kKind, fx::Angle}, {kParamFlags, 0}, {kAngleValue, 0}, {kAngleDefault, 0}}};
inline constexpr std::array<FieldWrite, 3> kOptionsStart{
    {{kId, 11}, {kKind, fx::GroupStart}, {kParamFlags, kFlag20}}};
inline constexpr std::array<FieldWrite, 5> kCycleEvolution{{{kId, 12},
                                                            {kKind, fx::Checkbox},
                                                            {kParamFlags, kFlag40},
                                                            {kCheckboxValue, 0},
                                                            {kDefaultOn, 0}}};
inline constexpr auto kCycleRevolutions = intSlider(13, 1, 1, 88, 1, 30, 1);
inline constexpr auto kRandomSeed = intSlider(14, 0, 0, 100000, 0, 1000, 0);
inline constexpr std::array<FieldWrite, 2> kOptionsEnd{{{kId, 15}, {kKind, fx::GroupEnd}}};

constexpr std::int32_t str(StringId id) {
  return stringIndex(id);
}

}  // namespace registration

// In registration order; the host gives row n the index n + 1.
inline constexpr std::array<Registration, 15> kRegistrations{{
    // 1 Edge Type
    {true, registration::str(StringId::EdgeType), registration::str(StringId::EdgeTypeChoices),
     registration::kEdgeType},
    // 2 Edge Color
    {true, registration::str(StringId::EdgeColor), kNoString, registration::kEdgeColor},
    // 3 Border
    {true, registration::str(StringId::Border), kNoString, registration::kBorder},
    // 4 Edge Sharpness
    {false, registration::str(StringId::EdgeSharpness), kNoString, registration::kEdgeSharpness},
    // 5 Fractal Influence
    {false, registration::str(StringId::FractalInfluence), kNoString,
     registration::kFractalInfluence},
    // 6 Scale
    {false, registration::str(StringId::Scale), kNoString, registration::kScale},
    // 7 Stretch Width or Height
    {false, registration::str(StringId::StretchWidthOrHeight), kNoString, registration::kStretch},
    // 8 Offset (Turbulence): carries paramFlags 0x20 and, at validMin..precision, the
    // slider fields of 7 (-100.0, 100.0, -5.0, 5.0, 0, 2).
    {false, registration::str(StringId::OffsetTurbulence), kNoString, registration::kOffset},
    // 9 Complexity: carries paramFlags 0x20 and precision 2.
    {false, registration::str(StringId::Complexity), kNoString, registration::kComplexity},
    // 10 Evolution: carries the slider fields of 9 (1, 10, 1, 6, 2) and precision 2.
    {false, registration::str(StringId::Evolution), kNoString, registration::kEvolution},
    // 11 Evolution Options: carries the same slider fields as 10.
    {false, registration::str(StringId::EvolutionOptions), kNoString, registration::kOptionsStart},
    // 12 Cycle Evolution (name " ", label "Cycle Evolution")
    {true, registration::str(StringId::CycleEvolution),
     registration::str(StringId::CycleEvolutionLabel), registration::kCycleEvolution},
    // 13 Cycle (in Revolutions): carries paramFlags 0x40 and, inside text1 behind its
    // first byte, the label pointer of 12.
    {false, registration::str(StringId::CycleRevolutions), kNoString,
     registration::kCycleRevolutions},
    // 14 Random Seed: carries the same as 13.
    {false, registration::str(StringId::RandomSeed), kNoString, registration::kRandomSeed},
    // 15 group end, no name: carries the name "Random Seed", paramFlags 0x40 and the whole
    // kind-specific part of 14.
    {false, kNoString, kNoString, registration::kOptionsEnd},
}};

}  // namespace fraywick
