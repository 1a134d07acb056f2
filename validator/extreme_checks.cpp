// Values a host can store beyond the slider ranges (an expression, an old
// project), set through the raw setter: no crash, no hang beyond the work
// asked for, the same pixels twice.
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/records.h"
#include "validator/check_list.h"
#include "validator/extreme_values.h"
#include "validator/host_driver.h"

namespace fwvalidate {
namespace {

constexpr std::int32_t kLayerWidth = 32;
constexpr std::int32_t kLayerHeight = 24;

struct Prepared {
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
};

Prepared prepared(const CheckContext &context) {
  Prepared p;
  p.module = loadModule(context);
  p.session = std::make_unique<refhost::Session>(*p.module, sessionOptions());
  prepare(*p.session);
  return p;
}

void renderTwiceRaw(refhost::Session &session, const refhost::Image &layer, const Values &values,
                    const std::string &what) {
  applyValues(session, values);
  const std::string at = what + " (" + describe(session.params(), values) + ")";
  const refhost::Image first = renderOrFail(session, layer, 1, at);
  const refhost::Image second = renderOrFail(session, layer, 1, at);
  if (const std::string d = difference(first, second); !d.empty()) {
    fail(at + ": two renders differ: " + d);
  }
}

// Each choice of the first popup (or the defaults alone when there is none).
std::vector<Values> bases(const refhost::ParamModel &params) {
  const Values defaults = defaultValues(params);
  const std::int32_t popup = firstPopup(params);
  if (popup == 0) return {defaults};
  std::vector<Values> all;
  for (std::int32_t c = 1; c <= params.def(popup).u.popup.choiceCount; ++c) {
    Values v = defaults;
    setValue(v, popup, c);
    all.push_back(v);
  }
  return all;
}

struct Extreme {
  const char *parameter;  // registered name (or checkbox label)
  std::int32_t x;
  std::int32_t y;
  bool cycleOn;  // with "Cycle Evolution" on as well
};

// The values a host is known to deliver for this effect's parameters. The
// offset is a 16.16 point, so the furthest it reaches is about +-32768
// pixels; 10^6 in raw units and the int32 ends stand for "very far".
const std::vector<Extreme> &namedExtremes() {
  static const std::vector<Extreme> kExtremes = {
      {"Offset (Turbulence)", 1000000, 1000000, false},
      {"Offset (Turbulence)", -1000000, -1000000, false},
      {"Offset (Turbulence)", INT32_MAX, INT32_MIN, false},
      {"Offset (Turbulence)", INT32_MIN, INT32_MAX, false},
      {"Scale", 0, 0, false},
      {"Scale", 1, 0, false},  // 1/65536
      {"Scale", -65536, 0, false},
      {"Scale", INT32_MIN, 0, false},
      {"Evolution", INT32_MAX, 0, false},
      {"Evolution", -INT32_MAX, 0, false},
      {"Evolution", INT32_MIN, 0, false},
      {"Random Seed", INT32_MIN, 0, false},
      {"Random Seed", INT32_MAX, 0, false},
      {"Cycle (in Revolutions)", 0, 0, true},
      {"Cycle (in Revolutions)", 92, 0, true},
      {"Cycle (in Revolutions)", INT32_MAX, 0, true},
      {"Cycle (in Revolutions)", INT32_MIN, 0, true},
  };
  return kExtremes;
}

void checkNamed(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::ParamModel &params = p.session->params();
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const std::optional<std::int32_t> cycle = params.find("Cycle Evolution");
  for (const Extreme &e : namedExtremes()) {
    const std::optional<std::int32_t> index = params.find(e.parameter);
    if (!index) continue;  // another module: this case does not apply
    for (Values values : bases(params)) {
      setValue(values, *index, e.x, e.y);
      if (e.cycleOn && cycle) setValue(values, *cycle, 1);
      renderTwiceRaw(*p.session, layer, values, "extreme value");
    }
  }
}

// Any module: every parameter just beyond its range, and for the kinds
// without a range their most extreme stored values.
std::vector<ParamValue> beyondRange(std::int32_t index, const fx::ParamDef &def) {
  std::vector<ParamValue> out;
  switch (def.kind) {
    case fx::IntSlider:
    case fx::FixedSlider:
      if (def.u.slider.validMin > INT32_MIN) out.push_back({index, def.u.slider.validMin - 1, 0});
      if (def.u.slider.validMax < INT32_MAX) out.push_back({index, def.u.slider.validMax + 1, 0});
      break;
    case fx::Popup:
      for (const std::int32_t v : {0, -1, def.u.popup.choiceCount + 1, INT32_MAX, INT32_MIN}) {
        out.push_back({index, v, 0});
      }
      break;
    case fx::Checkbox:
      for (const std::int32_t v : {0x100, -1, INT32_MIN}) out.push_back({index, v, 0});
      break;
    case fx::Angle:
      for (const std::int32_t v : {INT32_MAX, INT32_MIN}) out.push_back({index, v, 0});
      break;
    case fx::Point:
      out.push_back({index, INT32_MAX, INT32_MAX});
      out.push_back({index, INT32_MIN, INT32_MIN});
      break;
    case fx::Color:
      out.push_back({index, -1, 0});
      out.push_back({index, 0, 0});
      break;
    default:
      break;
  }
  return out;
}

void checkBeyondRange(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::ParamModel &params = p.session->params();
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const std::vector<Values> all =
      context.level >= 2 ? bases(params) : std::vector<Values>{defaultValues(params)};
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const fx::ParamDef def = params.def(i);
    for (const ParamValue &beyond : beyondRange(i, def)) {
      for (Values values : all) {
        setValue(values, beyond.index, beyond.x, beyond.y);
        renderTwiceRaw(*p.session, layer, values, "value beyond the range");
      }
    }
  }
}

// The render's resolution scale as a host may fill it: zero, negative and
// huge ratios, a zero denominator. Raw renders, since the session's own
// render sets the scale itself.
void checkResolutionScale(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::Session &session = *p.session;
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  const fx::ResolutionScale scales[] = {{1, 0},         {0, 1},          {-1, 1}, {INT32_MIN, 1},
                                        {INT32_MAX, 1}, {1, UINT32_MAX}, {3, 7}};
  for (const Values &values : bases(session.params())) {
    applyValues(session, values);
    for (const fx::ResolutionScale scale : scales) {
      const std::string at = "resolution scale " + std::to_string(scale.num) + "/" +
                             std::to_string(scale.den) + " (" + describe(session.params(), values) +
                             ")";
      refhost::Image first(layer.width(), layer.height());
      refhost::Image second(layer.width(), layer.height());
      session.request().resolutionScaleX = scale;
      const fx::Err a = renderRaw(session, layer, first);
      const fx::Err b = renderRaw(session, layer, second);
      session.request().resolutionScaleX = fx::ResolutionScale{1, 1};
      if (a != b) {
        fail(at + ": two renders answered " + std::to_string(a) + " and " + std::to_string(b));
      }
      if (const std::string d = difference(first, second); !d.empty()) {
        fail(at + ": two renders differ: " + d);
      }
    }
  }
}

}  // namespace

std::vector<std::string> extremeParameterNames() {
  std::vector<std::string> names = {"Cycle Evolution"};
  for (const Extreme &e : namedExtremes()) {
    if (names.back() != e.parameter) names.emplace_back(e.parameter);
  }
  return names;
}

void addExtremeChecks(std::vector<Check> &checks) {
  checks.push_back({"extremes.named", &checkNamed, 1});
  checks.push_back({"extremes.beyond-range", &checkBeyondRange, 1});
  checks.push_back({"extremes.resolution-scale", &checkResolutionScale, 1});
}

}  // namespace fwvalidate
