// What the checks share: loading the module, preparing sessions, parameter
// values set through the host's raw setters, test layers and renders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "refhost/faults.h"
#include "refhost/image.h"
#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/session.h"
#include "validator/check.h"
#include "validator/random.h"

namespace fwvalidate {

std::unique_ptr<refhost::Module> loadModule(const CheckContext &context);

// One pixel thread unless asked: the render checks compare outputs, and only
// the thread checks vary the count.
refhost::SessionOptions sessionOptions(int threads = 1, const refhost::Faults &faults = {});

// Fails with `what` and the host's or the module's reason unless ok.
void expectOk(const refhost::Result &result, const std::string &what);

// Startup, DefineParams and one refresh, each required to succeed.
void prepare(refhost::Session &session);

// "" when the session holds nothing the module should have given back
// (handles, string tables, suites), else what is left.
std::string leftovers(const refhost::Session &session);

// Calls in the session's log whose text starts with `prefix`.
int countCalls(const refhost::Session &session, std::string_view prefix);

// A layer with an opaque blob, a soft edge, a hole and coloured pixels, the
// same for the same size; `padPixels` pads every row.
refhost::Image testLayer(std::int32_t width, std::int32_t height, std::int32_t padPixels = 0);

// The value of one parameter as the host stores it (x only, except points).
struct ParamValue {
  std::int32_t index = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
};
using Values = std::vector<ParamValue>;

bool hasValue(std::int32_t kind);  // kinds that carry a value at 0x38
bool isSlider(std::int32_t kind);

Values defaultValues(const refhost::ParamModel &params);
// Every valued parameter at a random value within its valid range (sliders),
// its choices (popups), or a plausible span (angles, points, colours).
Values randomValues(const refhost::ParamModel &params, Random &random, std::int32_t layerWidth,
                    std::int32_t layerHeight);
void setValue(Values &values, std::int32_t index, std::int32_t x, std::int32_t y = 0);
// Through the host's raw setters only.
void setValuesRaw(refhost::ParamModel &params, const Values &values);
// Through the host's raw setters, then one refresh as a host sends it.
void applyValues(refhost::Session &session, const Values &values);
// "Name=value, ..." of the values that differ from the defaults.
std::string describe(const refhost::ParamModel &params, const Values &values);

// Renders and fails with `what` when the module or the host reports an error.
refhost::Image renderOrFail(refhost::Session &session, const refhost::Image &layer, int threads,
                            const std::string &what);

// "" when both images have the same size and pixels, else the first difference.
std::string difference(const refhost::Image &a, const refhost::Image &b);

// Raw access, for commands sent outside the session's usual order.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last byte
};
std::vector<std::uint8_t> bytesOf(const void *record, std::size_t size);
// Every registered definition, byte for byte, in index order.
std::vector<std::uint8_t> paramBytes(const refhost::ParamModel &params);
// "" when the two snapshots differ only inside `allowed`, else the offset.
std::string changedOutside(const std::vector<std::uint8_t> &before,
                           const std::vector<std::uint8_t> &after,
                           const std::vector<ByteRange> &allowed);
// Fills the reply with a byte pattern, keeping its global data handle. A
// write that sets or clears bits shows against at least one of 0xA5 and its
// complement 0x5A.
void fillReply(fx::HostReply &reply, std::uint8_t pattern = 0xA5);
// Sends the render command with `layer` as index 0 and `output` as the
// output raster, as they are; returns the module's code.
fx::Err renderRaw(refhost::Session &session, const refhost::Image &layer, refhost::Image &output);
// Copies the definitions registered in `from` into an empty model.
void copyDefinitions(const refhost::ParamModel &from, refhost::ParamModel &to);
std::vector<bool> enabledStates(const refhost::ParamModel &params);
std::string hex(std::uint64_t value);

// Index of the first popup, the kind a module offers its variants by.
std::int32_t firstPopup(const refhost::ParamModel &params);

}  // namespace fwvalidate
