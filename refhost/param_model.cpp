/*
 * Holds parameter definitions in index order, with the input layer at index 0, and finds, changes
 * and describes their values. Each definition is a separate heap object owned by defs_, while
 * pointers_ lists the same addresses in the same order and must be kept in step with it. Text goes
 * through setFromText, which parses it by kind and hands the result to a typed setter; those
 * setters check index, kind and range before writing and return an empty string or a message. The
 * raw setters write bytes without the kind and range checks. For display, info turns one
 * definition into texts and describe joins them into a line.
 */
#include "refhost/param_model.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "host/flags.h"
#include "refhost/errors.h"

namespace refhost {
namespace {

// 1.0 in 16.16 fixed point; 0.5 is stored as 32768.
constexpr double kFixedOne = 65536.0;

// Handles only A to Z, so the result does not depend on the locale and bytes outside ASCII must
// match exactly.
char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// Strips spaces and tabs only; a line break stays. The result still points into the caller's text
// and lives no longer than that.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The registered name up to its NUL, never beyond the 32-byte field.
std::string_view nameOf(const fx::ParamDef &def) {
  std::size_t length = 0;
  while (length < fx::kParamNameSize && def.name[length] != '\0') ++length;
  // The view points into `def` itself, so it must not outlive the definition.
  return {def.name, length};
}

// Texts from the module's string table, read as the host handed them out.
std::string_view textOf(const char *text) {
  // A null pointer is read as empty text, because constructing a string_view from null is
  // undefined.
  return text == nullptr ? std::string_view{} : text;
}

bool isGroup(std::int32_t kind) {
  return kind == fx::GroupStart || kind == fx::GroupEnd;
}

// The shortest decimal that reads back as the same double.
std::string decimal(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room and result.ec is not examined.
  char buffer[64] = {};
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Dividing by 65536 is exact in a double, so no digits are lost: 98304 gives "1.5".
std::string fixedText(std::int32_t value) {
  return decimal(static_cast<double>(value) / kFixedOne);
}

// value * 65536 rounded to nearest, or nothing when it does not fit 16.16.
std::optional<std::int32_t> toFixed(double value) {
  // NaN would slip through both range comparisons below and reach the cast, so it is turned away
  // first, along with the infinities.
  if (!std::isfinite(value)) return std::nullopt;
  const double scaled = std::round(value * kFixedOne);
  // The range is tested after rounding and while still a double, since casting a value outside
  // int32 is undefined. Both limits are exact as doubles: 32768 scales to 2147483648, one above
  // the maximum, and gives nothing.
  if (scaled < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      scaled > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(scaled);
}

std::string colorText(fx::Pixel8 c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (const std::uint8_t byte : {c.red, c.green, c.blue}) {
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  // Alpha is mentioned only when the colour is not opaque: "#993300", but "#993300 alpha 128".
  if (c.alpha != 255) out += " alpha " + std::to_string(c.alpha);
  return out;
}

// Only the low byte decides, so 257 is on and 256 is off.
bool checkboxOn(std::int32_t value) {
  return (static_cast<std::uint32_t>(value) & 0xFFu) != 0;
}

std::optional<double> parseDouble(std::string_view text) {
  text = trim(text);
  // from_chars does not accept a leading plus sign, so it is removed here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12px" is refused. Too large a number, such as 1e999, sets
  // ec and is refused as well. "inf" and "nan" do parse; toFixed rejects them later.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// Parses to 64 bits so that a number too big for int32 still reaches the range checks and gets a
// range message. "1.5" gives nothing, because parsing stops at the dot.
std::optional<std::int64_t> parseInt(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<fx::Pixel8> parseColor(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // Six digits are red, green and blue; eight put alpha in front. Neither length can exceed the 32
  // bits of `bits`.
  if (text.size() != 6 && text.size() != 8) return std::nullopt;
  std::uint32_t bits = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  fx::Pixel8 c;
  // Each cast keeps the low eight bits after its shift: 80993300 gives alpha 128, red 153, green
  // 51 and blue 0. Without alpha digits the colour is opaque.
  c.alpha = text.size() == 8 ? static_cast<std::uint8_t>(bits >> 24) : 255;
  c.red = static_cast<std::uint8_t>(bits >> 16);
  c.green = static_cast<std::uint8_t>(bits >> 8);
  c.blue = static_cast<std::uint8_t>(bits);
  return c;
}

// Nothing is returned for an unknown word, so the caller can tell a typing mistake from "off".
std::optional<bool> parseBool(std::string_view text) {
  text = trim(text);
  for (const char *on : {"on", "true", "yes", "1"}) {
    if (equalsIgnoringCase(text, on)) return true;
  }
  for (const char *off : {"off", "false", "no", "0"}) {
    if (equalsIgnoringCase(text, off)) return false;
  }
  return std::nullopt;
}

// Reads the first four bytes of the union whatever the kind, the same place setRaw writes to.
// memcpy avoids going through a union member that may not be the active one.
std::int32_t storedValue(const fx::ParamDef &def) {
  std::int32_t value = 0;
  std::memcpy(&value, def.u.bytes, sizeof value);
  return value;
}

// The offset counts bytes from the start of the union; the caller must keep offset + 4 within it.
void storeValue(fx::ParamDef &def, std::size_t offset, std::int32_t value) {
  std::memcpy(def.u.bytes + offset, &value, sizeof value);
}

}  // namespace

ParamModel::ParamModel() {
  // Creates entry 0 right away; setLayer relies on it and uses defs_[0] without a check.
  clear();
}

// Drops every definition and puts back a blank layer at index 0, so the count afterwards is 1, not
// 0. Pointers taken earlier to definitions or to the array become invalid.
void ParamModel::clear() {
  defs_.clear();
  pointers_.clear();
  fx::ParamDef zeroed{};
  // Braces alone may leave the bytes of the union beyond its first member unset; this zeroes the
  // record throughout.
  std::memset(static_cast<void *>(&zeroed), 0, sizeof zeroed);
  auto layer = std::make_unique<fx::ParamDef>(zeroed);
  // The address is taken before the move on the next line, which leaves `layer` null. The object
  // itself stays where it is.
  pointers_.push_back(layer.get());
  defs_.push_back(std::move(layer));
}

fx::Err ParamModel::add(const fx::ParamDef &def) {
  // The count includes the layer, so at most kMaxParams - 1 parameters can be added. A refused
  // definition changes nothing.
  if (count() >= kMaxParams) return kHostErrParamIndex;
  // The record is copied, so the caller may reuse its own. Texts inside it, such as popup choices
  // and checkbox labels, are copied as pointers only, and their memory must stay valid while the
  // model uses them.
  auto copy = std::make_unique<fx::ParamDef>(def);
  pointers_.push_back(copy.get());
  defs_.push_back(std::move(copy));
  return fx::kErrNone;
}

std::int32_t ParamModel::count() const {
  return static_cast<std::int32_t>(defs_.size());
}

bool ParamModel::contains(std::int32_t index) const {
  return index >= 0 && index < count();
}

// Writes through this array change the model itself, as the pointers lead to the owned
// definitions. The array may move on the next add, while the definitions it points to stay put
// until clear.
fx::ParamDef **ParamModel::array() {
  return pointers_.data();
}

// Throws on a bad index instead of returning a message, so methods that must not throw call
// contains first.
const fx::ParamDef &ParamModel::def(std::int32_t index) const {
  if (!contains(index)) {
    throw std::out_of_range("no parameter at index " + std::to_string(index));
  }
  return *defs_[static_cast<std::size_t>(index)];
}

fx::ParamDef &ParamModel::mutableDef(std::int32_t index) {
  if (!contains(index)) {
    throw std::out_of_range("no parameter at index " + std::to_string(index));
  }
  return *defs_[static_cast<std::size_t>(index)];
}

void ParamModel::setLayer(const fx::Raster &raster) {
  // Only the Raster record is copied; its data pointer still refers to the image's pixels, which
  // must outlive their use through the model.
  defs_[0]->u.layer.raster = raster;
}

std::optional<std::int32_t> ParamModel::find(std::string_view nameOrLabel) const {
  const std::string_view wanted = trim(nameOrLabel);
  // An empty search would otherwise match the first parameter that has a blank name.
  if (wanted.empty()) return std::nullopt;
  // Starts at 1 because the layer has no name to look up. The lowest matching index wins when
  // names repeat.
  for (std::int32_t i = 1; i < count(); ++i) {
    const fx::ParamDef &d = *defs_[static_cast<std::size_t>(i)];
    // Groups are passed over so that a group's title cannot hide a value parameter of the same
    // name.
    if (isGroup(d.kind)) continue;
    if (equalsIgnoringCase(trim(nameOf(d)), wanted)) return i;
    // A checkbox can also be found by its label, which displayName shows when the name is blank.
    if (d.kind == fx::Checkbox && equalsIgnoringCase(trim(textOf(d.u.checkbox.label)), wanted)) {
      return i;
    }
  }
  return std::nullopt;
}

std::string ParamModel::displayName(std::int32_t index) const {
  // A bad index still gives usable text, so messages and info can ask for a name without checking
  // first.
  if (!contains(index)) return "parameter " + std::to_string(index);
  if (index == 0) return "input layer";
  const fx::ParamDef &d = def(index);
  std::string_view name = trim(nameOf(d));
  if (name.empty() && d.kind == fx::Checkbox) name = trim(textOf(d.u.checkbox.label));
  if (name.empty()) return "parameter " + std::to_string(index);
  return std::string(name);
}

std::string ParamModel::kindName(std::int32_t index) const {
  if (!contains(index)) return "none";
  // The index, not the kind field, identifies the layer.
  if (index == 0) return "layer";
  switch (def(index).kind) {
    case fx::IntSlider:
      return "integer slider";
    case fx::FixedSlider:
      return "fixed slider";
    case fx::Angle:
      return "angle";
    case fx::Checkbox:
      return "checkbox";
    case fx::Color:
      return "color";
    case fx::Point:
      return "point";
    case fx::Popup:
      return "popup";
    case fx::GroupStart:
      return "group start";
    case fx::GroupEnd:
      return "group end";
    default:
      return "kind " + std::to_string(def(index).kind);
  }
}

std::vector<std::string> ParamModel::choiceNames(std::int32_t index) const {
  std::vector<std::string> names;
  if (!contains(index) || index == 0 || def(index).kind != fx::Popup) return names;
  std::string_view text = textOf(def(index).u.popup.choices);
  // Without this, an empty text would yield one empty choice from the loop below.
  if (text.empty()) return names;
  while (true) {
    const std::size_t bar = text.find('|');
    // At the last piece `bar` is npos and substr takes all that is left. Empty pieces are kept, so
    // "A||B" gives three names and each position still matches its choice number.
    names.emplace_back(text.substr(0, bar));
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  return names;
}

// ------------------------------------------------------------------ setters

namespace {

std::string kindMismatch(const std::string &name, const std::string &kind, const char *wanted) {
  return name + " is a " + kind + ", not " + wanted;
}

}  // namespace

std::string ParamModel::setPopup(std::int32_t index, std::int32_t choice) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::Popup) {
    return kindMismatch(displayName(index), kindName(index), "a popup");
  }
  const std::int32_t choices = d.u.popup.choiceCount;
  // Choices count from 1, so 0 is refused, and a popup with a choiceCount of 0 accepts nothing.
  if (choice < 1 || choice > choices) {
    return displayName(index) + ": choice " + std::to_string(choice) +
           " is outside the valid range 1 to " + std::to_string(choices);
  }
  d.u.popup.value = choice;
  return {};
}

std::string ParamModel::setPopupByName(std::int32_t index, std::string_view name) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  if (index == 0 || def(index).kind != fx::Popup) {
    return kindMismatch(displayName(index), kindName(index), "a popup");
  }
  const std::vector<std::string> names = choiceNames(index);
  const std::string_view wanted = trim(name);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Case and surrounding blanks are ignored on both sides; of equal names the first is taken.
    if (equalsIgnoringCase(trim(names[i]), wanted)) {
      // The list index counts from 0 and choices from 1, so the third name becomes choice 3.
      // setPopup checks it again because the text may hold more names than choiceCount allows.
      return setPopup(index, static_cast<std::int32_t>(i + 1));
    }
  }
  std::string list;
  for (const std::string &n : names) list += (list.empty() ? "" : ", ") + n;
  return displayName(index) + ": \"" + std::string(wanted) + "\" is not one of its choices (" +
         list + ")";
}

std::string ParamModel::setColor(std::int32_t index, fx::Pixel8 color) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::Color) {
    return kindMismatch(displayName(index), kindName(index), "a color");
  }
  // Every 8-bit channel value is acceptable, so no range check is needed.
  d.u.color.value = color;
  return {};
}

std::string ParamModel::setFixed(std::int32_t index, double value) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::FixedSlider) {
    return kindMismatch(displayName(index), kindName(index), "a fixed slider");
  }
  // Built up front because both refusals below quote it.
  const std::string range =
      fixedText(d.u.slider.validMin) + " to " + fixedText(d.u.slider.validMax);
  const std::optional<std::int32_t> fixed = toFixed(value);
  if (!fixed) {
    return displayName(index) + ": " + decimal(value) + " is outside the valid range " + range;
  }
  // The comparison is made on the rounded 16.16 value. With a maximum of 65536 (1.0), 1.000001
  // rounds to 65536 and is accepted, while 1.00001 rounds to 65537 and is refused.
  if (*fixed < d.u.slider.validMin || *fixed > d.u.slider.validMax) {
    return displayName(index) + ": " + decimal(value) + " is outside the valid range " + range;
  }
  d.u.slider.value = *fixed;
  return {};
}

std::string ParamModel::setInt(std::int32_t index, std::int64_t value) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::IntSlider) {
    return kindMismatch(displayName(index), kindName(index), "an integer slider");
  }
  // Compared in 64 bits; once the value lies between two int32 limits, the narrowing cast below
  // cannot change it.
  if (value < d.u.slider.validMin || value > d.u.slider.validMax) {
    return displayName(index) + ": " + std::to_string(value) + " is outside the valid range " +
           std::to_string(d.u.slider.validMin) + " to " + std::to_string(d.u.slider.validMax);
  }
  d.u.slider.value = static_cast<std::int32_t>(value);
  return {};
}

std::string ParamModel::setPoint(std::int32_t index, double x, double y) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::Point) {
    return kindMismatch(displayName(index), kindName(index), "a point");
  }
  const std::optional<std::int32_t> fx16 = toFixed(x);
  const std::optional<std::int32_t> fy16 = toFixed(y);
  // Both coordinates are converted before either is stored, so a refusal leaves the old point
  // whole. Only the number format limits them; a point has no valid range of its own here.
  if (!fx16 || !fy16) {
    return displayName(index) + ": " + decimal(x) + "," + decimal(y) +
           " does not fit in 16.16 fixed point (each coordinate -32768 to 32767.99998)";
  }
  d.u.point.valueX = *fx16;
  d.u.point.valueY = *fy16;
  return {};
}

std::string ParamModel::setAngleDegrees(std::int32_t index, double degrees) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::Angle) {
    return kindMismatch(displayName(index), kindName(index), "an angle");
  }
  const std::optional<std::int32_t> fixed = toFixed(degrees);
  if (!fixed) {
    return displayName(index) + ": " + decimal(degrees) +
           " degrees does not fit in 16.16 fixed point (-32768 to 32767.99998)";
  }
  // The angle is not reduced to one turn: 450 degrees is stored as 29491200, which is 450 * 65536.
  d.u.angle.value = *fixed;
  return {};
}

std::string ParamModel::setCheckbox(std::int32_t index, bool on) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  fx::ParamDef &d = mutableDef(index);
  if (index == 0 || d.kind != fx::Checkbox) {
    return kindMismatch(displayName(index), kindName(index), "a checkbox");
  }
  d.u.checkbox.value = on ? 1 : 0;
  return {};
}

std::string ParamModel::setFromText(std::int32_t index, std::string_view text) {
  if (!contains(index)) return "no parameter at index " + std::to_string(index);
  const std::string name = displayName(index);
  std::string quoted(1, '"');
  quoted.append(text);
  quoted.push_back('"');
  switch (index == 0 ? 0 : def(index).kind) {
    case fx::Popup: {
      // Text that reads as a whole number is taken as a choice number, even if a choice has that
      // text as its name.
      if (const std::optional<std::int64_t> n = parseInt(text)) {
        // Tested in 64 bits before the cast to int32; otherwise 4294967297 would wrap around to
        // choice 1.
        if (*n < 1 || *n > def(index).u.popup.choiceCount) {
          return name + ": choice " + std::to_string(*n) + " is outside the valid range 1 to " +
                 std::to_string(def(index).u.popup.choiceCount);
        }
        return setPopup(index, static_cast<std::int32_t>(*n));
      }
      return setPopupByName(index, text);
    }
    case fx::Color: {
      const std::optional<fx::Pixel8> c = parseColor(text);
      if (!c) return name + ": " + quoted + " is not a colour like #993300";
      return setColor(index, *c);
    }
    case fx::FixedSlider: {
      const std::optional<double> v = parseDouble(text);
      if (!v) return name + ": " + quoted + " is not a number";
      return setFixed(index, *v);
    }
    case fx::IntSlider: {
      const std::optional<std::int64_t> v = parseInt(text);
      if (!v) return name + ": " + quoted + " is not a whole number";
      return setInt(index, *v);
    }
    case fx::Angle: {
      const std::optional<double> v = parseDouble(text);
      if (!v) return name + ": " + quoted + " is not a number of degrees";
      return setAngleDegrees(index, *v);
    }
    case fx::Point: {
      // Splits at the first comma. A second one stays in the y part and makes parseDouble fail, so
      // "1,2,3" is refused, while blanks around either number are trimmed.
      const std::size_t comma = text.find(',');
      const std::optional<double> x =
          comma == std::string_view::npos ? std::nullopt : parseDouble(text.substr(0, comma));
      const std::optional<double> y =
          comma == std::string_view::npos ? std::nullopt : parseDouble(text.substr(comma + 1));
      if (!x || !y) return name + ": " + quoted + " is not a point like 12,-4";
      return setPoint(index, *x, *y);
    }
    case fx::Checkbox: {
      const std::optional<bool> on = parseBool(text);
      if (!on) return name + ": " + quoted + " is not on or off";
      return setCheckbox(index, *on);
    }
    default:
      // Groups and unknown kinds end here.
      return name + " is a " + kindName(index) + " and holds no value to set";
  }
}

// Stores the bits as given, so a fixed-point value must already be in 16.16 units and a popup may
// receive a number outside its choices. A bad index is ignored silently, unlike in the setters
// that return a message.
void ParamModel::setRaw(std::int32_t index, std::int32_t value) {
  if (!contains(index)) return;
  storeValue(mutableDef(index), 0, value);
}

void ParamModel::setRawPoint(std::int32_t index, std::int32_t x, std::int32_t y) {
  if (!contains(index)) return;
  storeValue(mutableDef(index), 0, x);
  // The second coordinate follows directly after the first four-byte one.
  storeValue(mutableDef(index), 4, y);
}

void ParamModel::updateUi(std::int32_t index, const fx::ParamDef &update) {
  if (!contains(index)) return;
  // Only the flags are taken over; values, ranges and names in `update` have no effect.
  mutableDef(index).uiFlags = update.uiFlags;
}

bool ParamModel::enabled(std::int32_t index) const {
  if (!contains(index)) return false;
  return (def(index).uiFlags & fx::kUiFlagDisabled) == 0;
}

// ---------------------------------------------------------------- describing

ParamInfo ParamModel::info(std::int32_t index) const {
  ParamInfo out;
  out.index = index;
  out.name = displayName(index);
  out.kind = kindName(index);
  // For the layer or a bad index only the index, name, kind and enabled state are filled in. The
  // layer counts as enabled, an unknown index as not.
  if (!contains(index) || index == 0) {
    out.enabled = contains(index);
    return out;
  }
  const fx::ParamDef &d = def(index);
  out.enabled = enabled(index);
  const std::int32_t value = storedValue(d);
  switch (d.kind) {
    case fx::Popup: {
      const std::vector<std::string> names = choiceNames(index);
      const auto choiceText = [&names](std::int32_t n) {
        std::string t = std::to_string(n);
        // The name is added only when the number has one, giving "2 (Soft)" for a second choice
        // named Soft. A value such as 0, which setRaw can leave behind, is shown as a bare number
        // and not used as an index.
        if (n >= 1 && static_cast<std::size_t>(n) <= names.size()) {
          t += " (" + names[static_cast<std::size_t>(n - 1)] + ")";
        }
        return t;
      };
      out.defaultText = choiceText(d.u.popup.defaultChoice);
      out.valueText = choiceText(value);
      out.validRange = "1 to " + std::to_string(d.u.popup.choiceCount);
      break;
    }
    case fx::Color:
      out.defaultText = colorText(d.u.color.defaultColor);
      out.valueText = colorText(d.u.color.value);
      break;
    case fx::FixedSlider:
      out.defaultText = fixedText(d.u.slider.defaultValue);
      out.valueText = fixedText(value);
      out.validRange = fixedText(d.u.slider.validMin) + " to " + fixedText(d.u.slider.validMax);
      out.sliderRange = fixedText(d.u.slider.sliderMin) + " to " + fixedText(d.u.slider.sliderMax);
      break;
    case fx::IntSlider:
      out.defaultText = std::to_string(d.u.slider.defaultValue);
      out.valueText = std::to_string(value);
      out.validRange =
          std::to_string(d.u.slider.validMin) + " to " + std::to_string(d.u.slider.validMax);
      out.sliderRange =
          std::to_string(d.u.slider.sliderMin) + " to " + std::to_string(d.u.slider.sliderMax);
      break;
    case fx::Angle:
      out.defaultText = fixedText(d.u.angle.defaultValue) + " degrees";
      out.valueText = fixedText(value) + " degrees";
      break;
    case fx::Point:
      out.defaultText = fixedText(d.u.point.defaultX) + "," + fixedText(d.u.point.defaultY);
      out.valueText = fixedText(d.u.point.valueX) + "," + fixedText(d.u.point.valueY);
      break;
    case fx::Checkbox:
      out.defaultText = d.u.checkbox.defaultOn != 0 ? "on" : "off";
      // Uses the low-byte rule of checkboxOn, so a raw value of 256 is reported as "off".
      out.valueText = checkboxOn(value) ? "on" : "off";
      break;
    default:
      // Kinds without a value leave their texts empty, which describe then leaves out.
      break;
  }
  return out;
}

// Describes the definition, not its current value, which is left out. A fixed slider might read
// "fixed slider, default 1.5, valid 0 to 4, slider 0 to 2", with ", disabled" added when the flag
// is set.
std::string ParamModel::describe(std::int32_t index) const {
  const ParamInfo i = info(index);
  std::string out = i.kind;
  if (!i.defaultText.empty()) out += ", default " + i.defaultText;
  if (!i.validRange.empty()) out += ", valid " + i.validRange;
  if (!i.sliderRange.empty()) out += ", slider " + i.sliderRange;
  if (!i.enabled) out += ", disabled";
  return out;
}

}  // namespace refhost
