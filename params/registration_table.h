// The fifteen registrations of DefineParams, as data. One record is reused
// for all of them and cleared only where `clearFirst` says, so every field a
// row does not write keeps what the rows before it left: the host receives
// those carried-over fields as part of the definition. Each row lists what
// it carries over with a value other than 0, checked against a replay of the
// table when this header compiles.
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
  // The non-zero fields the row does not write but hands over, left by the
  // rows before it (texts aside: the name and the label pointer). Checked
  // at compile time below against what reusing the record really leaves.
  std::span<const FieldWrite> carried;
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

// What registrations 8 to 15 hand over without writing it.
inline constexpr std::array<FieldWrite, 6> kOffsetCarries{{{kParamFlags, kFlag20},
                                                           {kValidMin, fixed(-100)},
                                                           {kValidMax, fixed(100)},
                                                           {kSliderMin, fixed(-5)},
                                                           {kSliderMax, fixed(5)},
                                                           {kPrecision, 2}}};
inline constexpr std::array<FieldWrite, 2> kComplexityCarries{
    {{kParamFlags, kFlag20}, {kPrecision, 2}}};
inline constexpr std::array<FieldWrite, 6> kAfterComplexityCarries{{{kValidMin, 1},
                                                                    {kValidMax, 10},
                                                                    {kSliderMin, 1},
                                                                    {kSliderMax, 6},
                                                                    {kSliderDefault, 2},
                                                                    {kPrecision, 2}}};
inline constexpr std::array<FieldWrite, 1> kAfterCheckboxCarries{{{kParamFlags, kFlag40}}};
inline constexpr std::array<FieldWrite, 3> kOptionsEndCarries{
    {{kParamFlags, kFlag40}, {kValidMax, 100000}, {kSliderMax, 1000}}};

constexpr std::int32_t str(StringId id) {
  return stringIndex(id);
}

}  // namespace registration

// In registration order; the host gives row n the index n + 1.
inline constexpr std::array<Registration, 15> kRegistrations{{
    // 1 Edge Type
    {true,
     registration::str(StringId::EdgeType),
     registration::str(StringId::EdgeTypeChoices),
     registration::kEdgeType,
     {}},
    // 2 Edge Color
    {true, registration::str(StringId::EdgeColor), kNoString, registration::kEdgeColor, {}},
    // 3 Border
    {true, registration::str(StringId::Border), kNoString, registration::kBorder, {}},
    // 4 Edge Sharpness
    {false,
     registration::str(StringId::EdgeSharpness),
     kNoString,
     registration::kEdgeSharpness,
     {}},
    // 5 Fractal Influence
    {false,
     registration::str(StringId::FractalInfluence),
     kNoString,
     registration::kFractalInfluence,
     {}},
    // 6 Scale
    {false, registration::str(StringId::Scale), kNoString, registration::kScale, {}},
    // 7 Stretch Width or Height
    {false,
     registration::str(StringId::StretchWidthOrHeight),
     kNoString,
     registration::kStretch,
     {}},
    // 8 Offset (Turbulence): paramFlags and the slider fields of 7.
    {false, registration::str(StringId::OffsetTurbulence), kNoString, registration::kOffset,
     registration::kOffsetCarries},
    // 9 Complexity
    {false, registration::str(StringId::Complexity), kNoString, registration::kComplexity,
     registration::kComplexityCarries},
    // 10 Evolution: the slider fields of 9.
    {false, registration::str(StringId::Evolution), kNoString, registration::kEvolution,
     registration::kAfterComplexityCarries},
    // 11 Evolution Options: the same.
    {false, registration::str(StringId::EvolutionOptions), kNoString, registration::kOptionsStart,
     registration::kAfterComplexityCarries},
    // 12 Cycle Evolution (name " ", label "Cycle Evolution")
    {true,
     registration::str(StringId::CycleEvolution),
     registration::str(StringId::CycleEvolutionLabel),
     registration::kCycleEvolution,
     {}},
    // 13 Cycle (in Revolutions): also the label pointer of 12, inside text1 behind its
    // first byte.
    {false, registration::str(StringId::CycleRevolutions), kNoString,
     registration::kCycleRevolutions, registration::kAfterCheckboxCarries},
    // 14 Random Seed: the same as 13.
    {false, registration::str(StringId::RandomSeed), kNoString, registration::kRandomSeed,
     registration::kAfterCheckboxCarries},
    // 15 group end, no name: also the name "Random Seed" and the label pointer; the whole
    // kind-specific part of 14.
    {false, kNoString, kNoString, registration::kOptionsEnd, registration::kOptionsEndCarries},
}};

namespace registration {

// Replays the table on a record's bytes (texts left out) and checks that
// each row's `carried` list names exactly the non-zero fields it hands over
// without writing them: none missing, none wrong, none extra.
constexpr bool carriedListsMatchTheReplay() {
  std::array<std::uint8_t, sizeof(fx::ParamDef)> record{};
  for (const Registration &row : kRegistrations) {
    if (row.clearFirst) record.fill(0);
    std::array<bool, sizeof(fx::ParamDef)> written{};
    for (const FieldWrite &w : row.writes) {
      const auto bits = static_cast<std::uint64_t>(w.value);
      for (std::size_t i = 0; i < w.field.width; ++i) {
        record[w.field.offset + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFFu);
        written[w.field.offset + i] = true;
      }
    }
    std::array<bool, sizeof(fx::ParamDef)> listed{};
    for (const FieldWrite &c : row.carried) {
      const auto bits = static_cast<std::uint64_t>(c.value);
      for (std::size_t i = 0; i < c.field.width; ++i) {
        const std::size_t at = c.field.offset + i;
        if (written[at]) return false;  // written, so not carried
        if (record[at] != static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFFu)) return false;
        listed[at] = true;
      }
    }
    for (std::size_t at = 0; at < record.size(); ++at) {
      if (record[at] != 0 && !written[at] && !listed[at]) return false;
    }
  }
  return true;
}
static_assert(carriedListsMatchTheReplay());

}  // namespace registration

}  // namespace fraywick
