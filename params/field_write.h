// One field of a parameter definition a registration writes: where it lives
// in fx::ParamDef, how wide it is, and the value stored there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/records.h"

namespace fraywick {

struct Field {
  std::size_t offset = 0;
  std::size_t width = 0;  // 1, 2 or 4 bytes
};

struct FieldWrite {
  Field field;
  std::int64_t value = 0;  // stored little-endian in field.width bytes
};

// The fields registrations write, by their place in the record.
inline constexpr Field kId{offsetof(fx::ParamDef, id), 4};
inline constexpr Field kUiFlags{offsetof(fx::ParamDef, uiFlags), 4};
inline constexpr Field kKind{offsetof(fx::ParamDef, kind), 4};
inline constexpr Field kParamFlags{offsetof(fx::ParamDef, paramFlags), 4};

inline constexpr Field kPopupValue{offsetof(fx::ParamDef, u.popup.value), 4};
inline constexpr Field kChoiceCount{offsetof(fx::ParamDef, u.popup.choiceCount), 2};
inline constexpr Field kDefaultChoice{offsetof(fx::ParamDef, u.popup.defaultChoice), 2};

inline constexpr Field kColorValue{offsetof(fx::ParamDef, u.color.value), 4};
inline constexpr Field kDefaultColor{offsetof(fx::ParamDef, u.color.defaultColor), 4};

inline constexpr Field kSliderValue{offsetof(fx::ParamDef, u.slider.value), 4};
inline constexpr Field kText1First{offsetof(fx::ParamDef, u.slider.text1), 1};
inline constexpr Field kText2First{offsetof(fx::ParamDef, u.slider.text2), 1};
inline constexpr Field kValidMin{offsetof(fx::ParamDef, u.slider.validMin), 4};
inline constexpr Field kValidMax{offsetof(fx::ParamDef, u.slider.validMax), 4};
inline constexpr Field kSliderMin{offsetof(fx::ParamDef, u.slider.sliderMin), 4};
inline constexpr Field kSliderMax{offsetof(fx::ParamDef, u.slider.sliderMax), 4};
inline constexpr Field kSliderDefault{offsetof(fx::ParamDef, u.slider.defaultValue), 4};
inline constexpr Field kPrecision{offsetof(fx::ParamDef, u.slider.precision), 4};

inline constexpr Field kPointX{offsetof(fx::ParamDef, u.point.valueX), 4};
inline constexpr Field kPointY{offsetof(fx::ParamDef, u.point.valueY), 4};
inline constexpr Field kPointByte43{offsetof(fx::ParamDef, u.point.byte43), 1};
inline constexpr Field kPointDefaultX{offsetof(fx::ParamDef, u.point.defaultX), 4};
inline constexpr Field kPointDefaultY{offsetof(fx::ParamDef, u.point.defaultY), 4};

inline constexpr Field kAngleValue{offsetof(fx::ParamDef, u.angle.value), 4};
inline constexpr Field kAngleDefault{offsetof(fx::ParamDef, u.angle.defaultValue), 4};

inline constexpr Field kCheckboxValue{offsetof(fx::ParamDef, u.checkbox.value), 4};
inline constexpr Field kDefaultOn{offsetof(fx::ParamDef, u.checkbox.defaultOn), 1};

// The text pointer a popup (choices) and a checkbox (label) hold; both kinds
// keep it in the same place.
inline constexpr std::size_t kTextPointerOffset = offsetof(fx::ParamDef, u.popup.choices);
static_assert(kTextPointerOffset == offsetof(fx::ParamDef, u.checkbox.label));

// Writes the value's low bytes into the record, least significant first.
// Byte-wise, so the record's bytes are exactly what the host reads whatever
// kind the record held before.
inline void applyWrite(fx::ParamDef &def, const FieldWrite &write) {
  unsigned char *bytes = reinterpret_cast<unsigned char *>(&def) + write.field.offset;
  const auto bits = static_cast<std::uint64_t>(write.value);
  for (std::size_t i = 0; i < write.field.width; ++i) {
    bytes[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
  }
}

inline void storeTextPointer(fx::ParamDef &def, const char *text) {
  std::memcpy(reinterpret_cast<unsigned char *>(&def) + kTextPointerOffset, &text, sizeof text);
}

}  // namespace fraywick
