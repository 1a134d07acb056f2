/*
 * Gives the checks their common steps: load a module, take a session through Startup, DefineParams
 * and refresh, set parameter values, render a synthetic layer and compare the outcome. Parameter
 * values travel as a Values list of raw numbers keyed by parameter index, built from the session's
 * model, altered, and written back by applyValues before a render. Loops over a model begin at
 * index 1. Problems are reported in two ways: steps that must succeed end in fail, while
 * comparisons return a text that is empty when nothing is wrong.
 */
#include "validator/host_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/commands.h"
#include "host/records.h"

namespace fwvalidate {

std::unique_ptr<refhost::Module> loadModule(const CheckContext &context) {
  std::string error;
  auto module = refhost::Module::load(context.modulePath, error);
  if (!module) fail("cannot load the module: " + error);
  return module;
}

refhost::SessionOptions sessionOptions(int threads, const refhost::Faults &faults) {
  refhost::SessionOptions options;
  options.threads = threads;
  options.faults = faults;
  return options;
}

// The code is quoted for each failure, the result's message only when there is one.
void expectOk(const refhost::Result &result, const std::string &what) {
  if (result.ok()) return;
  std::string reason = what + ": code " + std::to_string(result.code);
  if (!result.message.empty()) reason += ", " + result.message;
  fail(reason);
}

// Stops at the first step that fails, so a caller that gets past this has a started session with
// its parameters defined and refreshed.
void prepare(refhost::Session &session) {
  expectOk(session.startup(), "Startup");
  expectOk(session.defineParams(), "DefineParams");
  expectOk(session.refresh(), "refresh");
}

// Joins what the module still holds into one phrase, such as "2 live handle(s), 1 live string
// table(s)". Suites are mentioned only when fewer were released than acquired.
std::string leftovers(const refhost::Session &session) {
  std::string left;
  auto add = [&left](const std::string &item) { left += (left.empty() ? "" : ", ") + item; };
  if (session.liveHandles() != 0) add(std::to_string(session.liveHandles()) + " live handle(s)");
  if (session.liveStringTables() != 0) {
    add(std::to_string(session.liveStringTables()) + " live string table(s)");
  }
  if (session.suitesReleased() < session.suitesAcquired()) {
    add(std::to_string(session.suitesAcquired()) + " suite(s) acquired but " +
        std::to_string(session.suitesReleased()) + " released");
  }
  return left;
}

int countCalls(const refhost::Session &session, std::string_view prefix) {
  int n = 0;
  for (const std::string &entry : session.callLog()) {
    // substr stops at the end of the entry, so an entry shorter than the prefix simply compares
    // unequal.
    if (std::string_view(entry).substr(0, prefix.size()) == prefix) ++n;
  }
  return n;
}

// The picture depends on the size alone, so layers made separately for the same size are alike.
// The ellipse's radii are 38 percent of the sides, which leaves a transparent margin on larger
// layers.
refhost::Image testLayer(std::int32_t width, std::int32_t height, std::int32_t padPixels) {
  refhost::Image image(width, height, padPixels);
  const double cx = width * 0.5;
  const double cy = height * 0.5;
  // At least 1, so a tiny or zero width cannot lead to a division by zero below.
  const double rx = std::max(1.0, width * 0.38);
  const double ry = std::max(1.0, height * 0.38);
  for (std::int32_t y = 0; y < image.height(); ++y) {
    for (std::int32_t x = 0; x < image.width(); ++x) {
      // Measured from pixel centres and scaled by the radii, so d is 1 on the rim of the ellipse
      // in every direction.
      const double dx = (x + 0.5 - cx) / rx;
      const double dy = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(dx * dx + dy * dy);
      // Opaque inside, a ramp over the outer fifth, a hole near the middle.
      double alpha = d < 0.8 ? 1.0 : (d < 1.0 ? (1.0 - d) * 5.0 : 0.0);
      // Cut after the ramp, which has just made this area opaque. On the ramp, d = 0.875 gives
      // 0.125 * 5 = 0.625 and a stored alpha of 159.
      if (d < 0.15) alpha = 0.0;
      fx::Pixel8 &p = image.at(x, y);
      p.alpha = static_cast<std::uint8_t>(std::lround(alpha * 255.0));
      // Colours wrap at 256: at (30, 20) red is 210 + 60 = 270, stored as 14. They ignore alpha,
      // so fully transparent pixels carry colour too.
      p.red = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
      p.green = static_cast<std::uint8_t>((x * 5 + y * 11) & 0xFF);
      p.blue = static_cast<std::uint8_t>((x ^ y) & 0xFF);
    }
  }
  return image;
}

// Decides which parameters get an entry in defaultValues. A kind added here also needs a case in
// defaultOf and randomValues, or it passes through their default branches.
bool hasValue(std::int32_t kind) {
  switch (kind) {
    case fx::IntSlider:
    case fx::FixedSlider:
    case fx::Angle:
    case fx::Checkbox:
    case fx::Color:
    case fx::Point:
    case fx::Popup:
      return true;
    default:
      return false;
  }
}

bool isSlider(std::int32_t kind) {
  return kind == fx::IntSlider || kind == fx::FixedSlider;
}

namespace {

std::int32_t colorWord(fx::Pixel8 color) {
  std::uint32_t word = 0;
  static_assert(sizeof(word) == sizeof(color));
  // Packs the four bytes as they lie in memory, so the number depends on the machine's byte order.
  // memcpy avoids reading the colour through an integer pointer, which the aliasing rules forbid.
  std::memcpy(&word, &color, sizeof(word));
  return static_cast<std::int32_t>(word);
}

ParamValue defaultOf(std::int32_t index, const fx::ParamDef &def) {
  ParamValue v;
  v.index = index;
  switch (def.kind) {
    case fx::IntSlider:
    case fx::FixedSlider:
      v.x = def.u.slider.defaultValue;
      break;
    case fx::Angle:
      v.x = def.u.angle.defaultValue;
      break;
    case fx::Checkbox:
      v.x = def.u.checkbox.defaultOn;
      break;
    case fx::Color:
      v.x = colorWord(def.u.color.defaultColor);
      break;
    case fx::Point:
      v.x = def.u.point.defaultX;
      // Points are the one kind that uses y as well.
      v.y = def.u.point.defaultY;
      break;
    case fx::Popup:
      v.x = def.u.popup.defaultChoice;
      break;
    default:
      break;
  }
  return v;
}

}  // namespace

// Parameters without a value get no entry, so a position in the list is not a parameter index; go
// by the index field.
Values defaultValues(const refhost::ParamModel &params) {
  Values values;
  for (std::int32_t i = 1; i < params.count(); ++i) {
    if (hasValue(params.def(i).kind)) values.push_back(defaultOf(i, params.def(i)));
  }
  return values;
}

Values randomValues(const refhost::ParamModel &params, Random &random, std::int32_t layerWidth,
                    std::int32_t layerHeight) {
  // Starts from the defaults, so a parameter with no usable range keeps its own: a slider whose
  // validMin exceeds validMax, or a popup without choices.
  Values values = defaultValues(params);
  // Points reach twice the longer side either way, well outside the layer. For 40 by 30 the bound
  // is 40 * 2 * 65536 = 5242880, worked out in 64 bits.
  const std::int64_t span = std::int64_t{std::max({layerWidth, layerHeight, 1})} * 2 * 65536;
  // In degrees times 65536, the bound is 235929600, which fits the 32-bit value.
  constexpr std::int64_t kTurns = 3600LL * 65536;  // ten turns either way
  for (ParamValue &v : values) {
    const fx::ParamDef &def = params.def(v.index);
    switch (def.kind) {
      case fx::IntSlider:
      case fx::FixedSlider:
        if (def.u.slider.validMin <= def.u.slider.validMax) {
          v.x = static_cast<std::int32_t>(
              random.between(def.u.slider.validMin, def.u.slider.validMax));
        }
        break;
      case fx::Angle:
        v.x = static_cast<std::int32_t>(random.between(-kTurns, kTurns));
        break;
      case fx::Checkbox:
        v.x = random.coin() ? 1 : 0;
        break;
      case fx::Color:
        // Draws all 32 bits, so the alpha byte is random as well.
        v.x = static_cast<std::int32_t>(random.next() & 0xFFFFFFFFu);
        break;
      case fx::Point:
        v.x = static_cast<std::int32_t>(random.between(-span, span));
        v.y = static_cast<std::int32_t>(random.between(-span, span));
        break;
      case fx::Popup:
        if (def.u.popup.choiceCount >= 1) {
          v.x = static_cast<std::int32_t>(random.between(1, def.u.popup.choiceCount));
        }
        break;
      default:
        break;
    }
  }
  return values;
}

// Overwrites x and y together, so a caller changing one half of a point must pass the other half
// again. An index not listed yet is appended.
void setValue(Values &values, std::int32_t index, std::int32_t x, std::int32_t y) {
  for (ParamValue &v : values) {
    if (v.index == index) {
      v.x = x;
      v.y = y;
      return;
    }
  }
  values.push_back({index, x, y});
}

void setValuesRaw(refhost::ParamModel &params, const Values &values) {
  for (const ParamValue &v : values) {
    // Indices this model lacks are passed over, so a list taken from a larger model can still be
    // used.
    if (!params.contains(v.index)) continue;
    if (params.def(v.index).kind == fx::Point) {
      params.setRawPoint(v.index, v.x, v.y);
    } else {
      params.setRaw(v.index, v.x);
    }
  }
}

// setValuesRaw only writes the numbers; the refresh afterwards lets the module respond to them
// before a render.
void applyValues(refhost::Session &session, const Values &values) {
  setValuesRaw(session.params(), values);
  expectOk(session.refresh(), "refresh after setting values");
}

// Names only the values that differ from their defaults, for use in failure messages: a popup
// changed to 3 reads as its name followed by "=3 (raw)". Points show both numbers.
std::string describe(const refhost::ParamModel &params, const Values &values) {
  const Values defaults = defaultValues(params);
  std::string text;
  for (const ParamValue &v : values) {
    const auto same = std::find_if(defaults.begin(), defaults.end(), [&v](const ParamValue &d) {
      return d.index == v.index && d.x == v.x && d.y == v.y;
    });
    if (same != defaults.end() || !params.contains(v.index)) continue;
    if (!text.empty()) text.append(", ");
    text.append(params.displayName(v.index));
    text.push_back('=');
    text.append(std::to_string(v.x));
    if (params.def(v.index).kind == fx::Point) {
      text.push_back(',');
      text.append(std::to_string(v.y));
    }
  }
  return text.empty() ? "defaults" : text + " (raw)";
}

refhost::Image renderOrFail(refhost::Session &session, const refhost::Image &layer, int threads,
                            const std::string &what) {
  refhost::Image output;
  refhost::RenderOptions options;
  options.threads = threads;
  expectOk(session.render(layer, output, options), what);
  return output;
}

std::string difference(const refhost::Image &a, const refhost::Image &b) {
  // Compared first, because the loops run over the size of a and use the same coordinates in b.
  if (a.width() != b.width() || a.height() != b.height()) {
    return "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) +
           " and " + std::to_string(b.width()) + "x" + std::to_string(b.height());
  }
  for (std::int32_t y = 0; y < a.height(); ++y) {
    for (std::int32_t x = 0; x < a.width(); ++x) {
      const fx::Pixel8 &p = a.at(x, y);
      const fx::Pixel8 &q = b.at(x, y);
      // All four bytes count, so a colour change under zero alpha is a difference too. The search
      // goes row by row and stops at the first one.
      if (std::memcmp(&p, &q, sizeof(p)) != 0) {
        auto text = [](const fx::Pixel8 &px) {
          return std::to_string(px.alpha) + "/" + std::to_string(px.red) + "/" +
                 std::to_string(px.green) + "/" + std::to_string(px.blue);
        };
        return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is " + text(p) +
               " then " + text(q);
      }
    }
  }
  return "";
}

// Copies the record's memory as it stands, padding included, for comparing snapshots with
// changedOutside.
std::vector<std::uint8_t> bytesOf(const void *record, std::size_t size) {
  const auto *begin = static_cast<const std::uint8_t *>(record);
  return std::vector<std::uint8_t>(begin, begin + size);
}

// Definitions lie end to end from index 1, so definition i starts at byte (i - 1) *
// sizeof(fx::ParamDef). Ranges allowed in such a snapshot must use these offsets.
std::vector<std::uint8_t> paramBytes(const refhost::ParamModel &params) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const std::vector<std::uint8_t> one = bytesOf(&params.def(i), sizeof(fx::ParamDef));
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

std::string changedOutside(const std::vector<std::uint8_t> &before,
                           const std::vector<std::uint8_t> &after,
                           const std::vector<ByteRange> &allowed) {
  // Offsets only correspond when the sizes agree, and the loop below reads both snapshots at the
  // same position.
  if (before.size() != after.size()) {
    return "its size changed from " + std::to_string(before.size()) + " to " +
           std::to_string(after.size()) + " bytes";
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] == after[i]) continue;
    const bool permitted = std::any_of(allowed.begin(), allowed.end(), [i](const ByteRange &r) {
      // Ranges are half open: begin 4 and end 8 permit bytes 4 to 7, but not 8.
      return i >= r.begin && i < r.end;
    });
    if (!permitted) {
      return "byte " + hex(i) + " changed from " + hex(before[i]) + " to " + hex(after[i]);
    }
  }
  return "";
}

void fillReply(fx::HostReply &reply, std::uint8_t pattern) {
  // Kept across the fill, since the pattern would turn the handle into garbage for the next
  // command.
  const fx::Handle keep = reply.globalData;
  std::memset(&reply, pattern, sizeof(reply));
  reply.globalData = keep;
  // The text is letters ended by a zero, so reading it as a string stays inside the buffer
  // whatever the pattern is.
  std::memset(reply.message, 'v', sizeof(reply.message) - 1);
  reply.message[sizeof(reply.message) - 1] = 0;
}

// Sends the Render command by itself and returns its bare code. The output's raster is handed over
// as it is, so the caller must have given the image its size already.
fx::Err renderRaw(refhost::Session &session, const refhost::Image &layer, refhost::Image &output) {
  session.params().setLayer(layer.raster());
  session.outputRaster() = output.raster();
  const fx::Err code = session.sendCommand(fx::Command::Render);
  // Empty rasters are put back so that the session does not go on referring to the caller's
  // images.
  session.params().setLayer(fx::Raster{});
  session.outputRaster() = fx::Raster{};
  return code;
}

// The two models must be different objects, since clearing the target would also empty a source
// that is the same one.
void copyDefinitions(const refhost::ParamModel &from, refhost::ParamModel &to) {
  to.clear();
  for (std::int32_t i = 1; i < from.count(); ++i) to.add(from.def(i));
}

// Element 0 of the result belongs to parameter 1.
std::vector<bool> enabledStates(const refhost::ParamModel &params) {
  std::vector<bool> states;
  for (std::int32_t i = 1; i < params.count(); ++i) states.push_back(params.enabled(i));
  return states;
}

std::string hex(std::uint64_t value) {
  // Large enough for the widest value: "0x", 16 digits and the terminator take 19 characters.
  char text[24] = {};
  std::snprintf(text, sizeof(text), "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// The search starts at 1, so 0 is free to mean that there is no popup.
std::int32_t firstPopup(const refhost::ParamModel &params) {
  for (std::int32_t i = 1; i < params.count(); ++i) {
    if (params.def(i).kind == fx::Popup) return i;
  }
  return 0;
}

}  // namespace fwvalidate
