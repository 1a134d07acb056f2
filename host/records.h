// The records a host and the module exchange in memory. Every byte offset of
// the interface is written down here, and nowhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/types.h"

namespace fx {

// Fixes the memory layout of the data that crosses the call into the module. The entry point
// receives a HostRequest with the host's callbacks and state, a HostReply for the answer, an array
// of ParamDef pointers and an output Raster. A ParamDef also travels the other way, when the
// module registers a parameter or refreshes a control. Reserved arrays hold the gaps open, and the
// static_asserts stop the build if an asserted field moves; the offsets need 8-byte pointers.
struct HostUtils;
struct SuiteService;

// ---------------------------------------------------------------- Raster
struct Raster {
  Pixel8 *data = nullptr;     // first pixel of row 0 (the top row)
  // Counted in bytes although data points to pixels, so step rows through a byte pointer: with
  // rowBytes 48, pixel (2, 3) starts at 3 * 48 + 2 * 4 = 152.
  std::int32_t rowBytes = 0;  // distance between rows, at least 4 * width
  std::uint8_t reserved0C[0x24 - 0x0C] = {};
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint8_t reserved2C[0x40 - 0x2C] = {};
};
static_assert(sizeof(Raster) == 0x40);
static_assert(offsetof(Raster, data) == 0x00);
static_assert(offsetof(Raster, rowBytes) == 0x08);
static_assert(offsetof(Raster, width) == 0x24);
static_assert(offsetof(Raster, height) == 0x28);

// ---------------------------------------------------------- BorderProgress
struct BorderProgress {
  std::int32_t start = 0;
  std::int32_t reserved4 = 0;
  std::int32_t end = 0;
};
static_assert(sizeof(BorderProgress) == 12);
static_assert(offsetof(BorderProgress, start) == 0);
static_assert(offsetof(BorderProgress, end) == 8);

// ----------------------------------------------------------------- ParamDef
enum ParamKind : std::int32_t {
  IntSlider = 1,
  FixedSlider = 2,
  Angle = 3,
  Checkbox = 4,
  Color = 5,
  Point = 6,
  Popup = 7,
  GroupStart = 13,
  GroupEnd = 14,
};

struct PopupPart {
  std::int32_t value;
  // The two 16-bit fields fill 0x3C to 0x3F, which puts the pointer at 0x40 without padding, the
  // same place as the checkbox label; storeTextPointer relies on that.
  std::int16_t choiceCount;
  std::int16_t defaultChoice;
  const char *choices;
};

struct ColorPart {
  Pixel8 value;
  Pixel8 defaultColor;
};

// FixedSlider (16.16) and IntSlider (plain integers) share one layout.
struct SliderPart {
  // A value of 8 is stored as 8 * 65536 = 524288 for a FixedSlider and as 8 for an IntSlider.
  std::int32_t value;
  // Registration zeroes just the first byte, which makes the text empty; the bytes behind it can
  // still hold an earlier row's data, such as a checkbox label pointer at 0x40.
  char text1[32];
  char text2[32];
  // The valid range can be wider than the slider's: Scale is valid from 10 to 1000 while its
  // slider runs from 20 to 300.
  std::int32_t validMin;
  std::int32_t validMax;
  std::int32_t sliderMin;
  std::int32_t sliderMax;
  std::int32_t defaultValue;
  // IntSlider rows leave this unwritten, so they hand over what the reused record held, 2 in the
  // case of Complexity.
  std::uint32_t precision;
};

struct PointPart {
  std::int32_t valueX;
  std::int32_t valueY;
  std::uint8_t reserved40[3];
  std::uint8_t byte43;
  std::int32_t defaultX;
  std::int32_t defaultY;
};

struct AnglePart {
  std::int32_t value;
  std::int32_t defaultValue;
};

struct CheckboxPart {
  // A value of 0x100 therefore counts as off: refreshControls copies just the byte at 0x38.
  std::int32_t value;  // on when its lowest byte is non-zero
  std::uint8_t defaultOn;
  std::uint8_t reserved3D[3];
  const char *label;
};

struct LayerPart {
  Raster raster;  // the input layer, index 0
};

inline constexpr std::size_t kParamNameSize = 32;
// Larger than the biggest named part (SliderPart, 92 bytes), so the bytes member sets the union's
// size and the record comes to 56 + 120 = 176.
inline constexpr std::size_t kParamKindPartSize = 120;

struct ParamDef {
  // Not the array position: Edge Color has id 10 at index 2, and Border has id 2 at index 3. Use
  // paramSlot to index the array.
  std::int32_t id;
  // refreshControls replaces the whole word in its copy, with 0 or kUiFlagDisabled, rather than
  // changing one bit.
  std::uint32_t uiFlags;
  std::uint8_t reserved08[4];
  std::int32_t kind;  // a ParamKind
  char name[kParamNameSize];
  std::uint32_t paramFlags;
  std::uint8_t reserved34[4];
  // The parts overlap, so kind decides which one is meaningful. Empty braces initialise popup, the
  // first member, and need not reach the rest; registration clears all the bytes with memset for
  // that.
  union {
    PopupPart popup;
    ColorPart color;
    SliderPart slider;
    PointPart point;
    AnglePart angle;
    CheckboxPart checkbox;
    LayerPart layer;
    std::uint8_t bytes[kParamKindPartSize];
  } u;
};
static_assert(sizeof(ParamDef) == 176);
static_assert(offsetof(ParamDef, id) == 0x00);
static_assert(offsetof(ParamDef, uiFlags) == 0x04);
static_assert(offsetof(ParamDef, kind) == 0x0C);
static_assert(offsetof(ParamDef, name) == 0x10);
static_assert(offsetof(ParamDef, paramFlags) == 0x30);
static_assert(offsetof(ParamDef, u) == 0x38);
static_assert(offsetof(ParamDef, u.popup.value) == 0x38);
static_assert(offsetof(ParamDef, u.popup.choiceCount) == 0x3C);
static_assert(offsetof(ParamDef, u.popup.defaultChoice) == 0x3E);
static_assert(offsetof(ParamDef, u.popup.choices) == 0x40);
static_assert(offsetof(ParamDef, u.color.value) == 0x38);
static_assert(offsetof(ParamDef, u.color.defaultColor) == 0x3C);
static_assert(offsetof(ParamDef, u.slider.value) == 0x38);
static_assert(offsetof(ParamDef, u.slider.text1) == 0x3C);
static_assert(offsetof(ParamDef, u.slider.text2) == 0x5C);
static_assert(offsetof(ParamDef, u.slider.validMin) == 0x7C);
static_assert(offsetof(ParamDef, u.slider.validMax) == 0x80);
static_assert(offsetof(ParamDef, u.slider.sliderMin) == 0x84);
static_assert(offsetof(ParamDef, u.slider.sliderMax) == 0x88);
static_assert(offsetof(ParamDef, u.slider.defaultValue) == 0x8C);
static_assert(offsetof(ParamDef, u.slider.precision) == 0x90);
static_assert(offsetof(ParamDef, u.point.valueX) == 0x38);
static_assert(offsetof(ParamDef, u.point.valueY) == 0x3C);
static_assert(offsetof(ParamDef, u.point.byte43) == 0x43);
static_assert(offsetof(ParamDef, u.point.defaultX) == 0x44);
static_assert(offsetof(ParamDef, u.point.defaultY) == 0x48);
static_assert(offsetof(ParamDef, u.angle.value) == 0x38);
static_assert(offsetof(ParamDef, u.angle.defaultValue) == 0x3C);
static_assert(offsetof(ParamDef, u.checkbox.value) == 0x38);
static_assert(offsetof(ParamDef, u.checkbox.defaultOn) == 0x3C);
static_assert(offsetof(ParamDef, u.checkbox.label) == 0x40);
static_assert(offsetof(ParamDef, u.layer.raster) == 0x38);

// -------------------------------------------------------------- HostRequest
using AddParamFn = Err (*)(void *effectRef, std::int32_t index, const ParamDef *def);
using CreateStringTableFn = Err (*)(void **tableRef, std::int32_t tag);
using GetStringFn = const char *(*)(void *table, std::int32_t index, std::int32_t reserved1,
                                    std::int32_t reserved2);
using DisposeStringTableFn = Err (*)(void **tableRef);

// The signs differ: dividing num by den directly converts num to unsigned, turning -1 / 2 into
// 2147483647. Convert both to a wider signed or floating type first, and rule out a zero den.
struct ResolutionScale {
  std::int32_t num;
  std::uint32_t den;
};

struct HostRequest {
  std::uint8_t reserved00[0x10];
  // Registration passes index -1 and stops at the first non-zero result.
  AddParamFn addParam;
  std::uint8_t reserved18[0x60 - 0x18];
  CreateStringTableFn createStringTable;
  // May answer null for a missing string; registration turns a null name into the empty one but
  // stores a null choices or label pointer unchanged.
  GetStringFn getString;
  DisposeStringTableFn disposeStringTable;
  std::uint8_t reserved78[0xB0 - 0x78];
  const HostUtils *utils;
  void *effectRef;
  std::int32_t callbackSetting;
  std::uint8_t reservedC4[0x11C - 0xC4];
  ResolutionScale resolutionScaleX;
  std::uint8_t reserved124[0x138 - 0x124];
  // Two levels can be empty, the handle itself and the block pointer it leads to; both count as
  // having no global data.
  Handle globalData;
  std::uint8_t reserved140[0x180 - 0x140];
  const SuiteService *suites;
  std::uint8_t reserved188[0x200 - 0x188];
};
static_assert(sizeof(HostRequest) == 0x200);
static_assert(offsetof(HostRequest, addParam) == 0x10);
static_assert(offsetof(HostRequest, createStringTable) == 0x60);
static_assert(offsetof(HostRequest, getString) == 0x68);
static_assert(offsetof(HostRequest, disposeStringTable) == 0x70);
static_assert(offsetof(HostRequest, utils) == 0xB0);
static_assert(offsetof(HostRequest, effectRef) == 0xB8);
static_assert(offsetof(HostRequest, callbackSetting) == 0xC0);
static_assert(offsetof(HostRequest, resolutionScaleX) == 0x11C);
static_assert(offsetof(HostRequest, resolutionScaleX.num) == 0x11C);
static_assert(offsetof(HostRequest, resolutionScaleX.den) == 0x120);
static_assert(offsetof(HostRequest, globalData) == 0x138);
static_assert(offsetof(HostRequest, suites) == 0x180);

// ---------------------------------------------------------------- HostReply
struct HostReply {
  std::uint32_t version;
  std::uint8_t reserved04[0x28 - 0x04];
  Handle globalData;
  // Includes the input layer, so fifteen registrations give 16. Written after the last addParam
  // succeeds, and left alone on failure.
  std::int32_t numParams;
  std::uint8_t reserved34[0x60 - 0x34];
  std::uint32_t flags;
  // Must stay equal to kMessageCapacity. The host's formatText and copyText take no buffer size,
  // so a text has to be known to fit in 255 bytes plus its NUL.
  char message[256];
  std::uint8_t reserved164[0x200 - 0x164];
};
static_assert(sizeof(HostReply) == 0x200);
static_assert(offsetof(HostReply, version) == 0x00);
static_assert(offsetof(HostReply, globalData) == 0x28);
static_assert(offsetof(HostReply, numParams) == 0x30);
static_assert(offsetof(HostReply, flags) == 0x60);
static_assert(offsetof(HostReply, message) == 0x64);

// ------------------------------------------------------------- String table
// The module's static description of its localisable strings, handed to
// createStringTable by address.
struct StringEntry {
  const char *text;  // "key=default", null in the terminator
  std::uint64_t word1;
  std::uint64_t word2;
  std::uint64_t word3;
};
static_assert(sizeof(StringEntry) == 32);

struct StringTableDescriptor {
  const char *name;
  std::uint64_t count;  // entries including the terminator
  // Points to non-const entries, so the array behind it cannot be declared const.
  StringEntry *entries;
};
static_assert(sizeof(StringTableDescriptor) == 24);
static_assert(offsetof(StringTableDescriptor, count) == 8);
static_assert(offsetof(StringTableDescriptor, entries) == 16);

}  // namespace fx
