// The registered definitions: consistent ranges, defaults, choices, groups
// and identifiers, and the same definitions on a second DefineParams.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/records.h"
#include "validator/check_list.h"
#include "validator/host_driver.h"

namespace fwvalidate {
namespace {

// Checks that the parameter definitions a module registers agree with themselves: ranges enclose
// each other, defaults are legal, current values equal the defaults, ids are unique and groups are
// paired. checkConsistent runs Startup and DefineParams, then lets checkDefinitions walk the
// parameters and pass sliders and popups to their own helpers. A second DefineParams must then
// give the same bytes. nameOf supplies the index and name that open the messages about a single
// parameter.
std::string nameOf(const refhost::ParamModel &params, std::int32_t index) {
  return "parameter " + std::to_string(index) + " ('" + params.displayName(index) + "')";
}

// Requires validMin <= sliderMin <= sliderMax <= validMax, with the default inside the valid
// range. Valid 0..100 with slider 0..50 and default 80 passes, since the default may lie beyond
// the slider's span; slider 0..200 fails. Ranges of a single value are accepted.
void checkSlider(const std::string &who, const fx::SliderPart &s) {
  auto text = [](std::int32_t v) { return std::to_string(v); };
  if (s.validMin > s.validMax) {
    fail(who + ": valid range " + text(s.validMin) + ".." + text(s.validMax) + " is empty");
  }
  if (s.sliderMin > s.sliderMax) {
    fail(who + ": slider range " + text(s.sliderMin) + ".." + text(s.sliderMax) + " is empty");
  }
  if (s.sliderMin < s.validMin || s.sliderMax > s.validMax) {
    fail(who + ": valid range " + text(s.validMin) + ".." + text(s.validMax) +
         " does not enclose the slider range " + text(s.sliderMin) + ".." + text(s.sliderMax));
  }
  if (s.defaultValue < s.validMin || s.defaultValue > s.validMax) {
    fail(who + ": default " + text(s.defaultValue) + " lies outside the valid range " +
         text(s.validMin) + ".." + text(s.validMax));
  }
  if (s.value != s.defaultValue) {
    fail(who + ": registered value " + text(s.value) + " is not the default " +
         text(s.defaultValue));
  }
}

void checkPopup(const std::string &who, const fx::PopupPart &p) {
  // Has to come first, and relies on fail not returning, because the loop below reads the text.
  if (p.choices == nullptr) fail(who + ": the popup has no choice text");
  if (p.choiceCount < 1) fail(who + ": choice count " + std::to_string(p.choiceCount));
  // Names are separated by '|', so there is one more name than there are bars: "A|B|C" has two
  // bars and gives 3, which choiceCount must match.
  int names = 1;
  for (const char *c = p.choices; *c != 0; ++c) names += *c == '|' ? 1 : 0;
  if (names != p.choiceCount) {
    fail(who + ": choice count " + std::to_string(p.choiceCount) + " but the text \"" + p.choices +
         "\" names " + std::to_string(names));
  }
  if (p.defaultChoice < 1 || p.defaultChoice > p.choiceCount) {
    fail(who + ": default choice " + std::to_string(p.defaultChoice) + " is not among 1.." +
         std::to_string(p.choiceCount));
  }
  if (p.value != p.defaultChoice) {
    fail(who + ": registered choice " + std::to_string(p.value) + " is not the default " +
         std::to_string(p.defaultChoice));
  }
}

void checkDefinitions(const refhost::ParamModel &params) {
  std::set<std::int32_t> ids;
  int openGroups = 0;
  // Index 0 is the input layer, not a registered parameter, so the walk starts at 1.
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const fx::ParamDef &def = params.def(i);
    const std::string who = nameOf(params, i);
    if (!ids.insert(def.id).second) fail(who + ": id " + std::to_string(def.id) + " is not unique");
    // Searches only the bytes of the name field, so an unterminated name is found without reading
    // past it.
    if (std::memchr(def.name, 0, sizeof(def.name)) == nullptr) {
      fail(who + ": the name is not NUL-terminated within its 32 bytes");
    }
    switch (def.kind) {
      case fx::IntSlider:
      case fx::FixedSlider:
        checkSlider(who, def.u.slider);
        break;
      case fx::Popup:
        checkPopup(who, def.u.popup);
        break;
      case fx::Angle:
        if (def.u.angle.value != def.u.angle.defaultValue) {
          fail(who + ": registered angle is not the default");
        }
        break;
      case fx::Point:
        if (def.u.point.valueX != def.u.point.defaultX ||
            def.u.point.valueY != def.u.point.defaultY) {
          fail(who + ": registered point is not the default");
        }
        break;
      case fx::Checkbox:
        if (def.u.checkbox.label == nullptr) fail(who + ": the checkbox has no label text");
        // Only the low byte of the value counts as the state, and any non-zero default means on: a
        // value of 0x101 matches a default of 1, while 0x100 reads as off.
        if (((def.u.checkbox.value & 0xFF) != 0) != (def.u.checkbox.defaultOn != 0)) {
          fail(who + ": registered state is not the default");
        }
        break;
      case fx::Color:
        if (std::memcmp(&def.u.color.value, &def.u.color.defaultColor, sizeof(fx::Pixel8)) != 0) {
          fail(who + ": registered colour is not the default");
        }
        break;
      case fx::GroupStart:
        ++openGroups;
        break;
      case fx::GroupEnd:
        // Tested at each end, not just in the total, so an end that precedes its start fails even
        // though the two would cancel out.
        if (openGroups == 0) fail(who + ": a group end with no group open");
        --openGroups;
        break;
      default:
        fail(who + ": unknown kind " + std::to_string(def.kind));
    }
  }
  if (openGroups != 0) fail(std::to_string(openGroups) + " group(s) never closed");
}

void checkConsistent(const CheckContext &context) {
  auto module = loadModule(context);
  refhost::Session session(*module, sessionOptions());
  expectOk(session.startup(), "Startup");
  expectOk(session.defineParams(), "DefineParams");
  // The layer alone makes a count of 1, so at least 2 is needed for one real parameter.
  if (session.params().count() < 2) fail("DefineParams registered no parameter");
  checkDefinitions(session.params());
  // The same table of strings serves both, so even the text pointers agree.
  const auto first = paramBytes(session.params());
  expectOk(session.defineParams(), "a second DefineParams");
  if (const auto d = changedOutside(first, paramBytes(session.params()), {}); !d.empty()) {
    fail("a second DefineParams registered other definitions: " + d);
  }
}

}  // namespace

void addParamChecks(std::vector<Check> &checks) {
  checks.push_back({"params.consistent", &checkConsistent, 1});
}

}  // namespace fwvalidate
