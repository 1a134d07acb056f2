// A render of the module over arbitrary parameter bytes and layer sizes,
// through a session and the host's raw setters. Each input renders twice:
// the two must agree, and nothing may crash or trip a sanitizer.
//
// Input: width (a byte, 0..96, wide enough for the border pass's widest
// column strips), height (0..48), row padding, proxy divisor, then one
// little-endian int32 per valued parameter (two for a point), then pixels.
// Complexity alone is held to -4..16: its value is the octave count per
// pixel, so a large one is simply a long render, the work asked for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/records.h"
#include "refhost/image.h"
#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/session.h"

namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::int32_t int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{byte()} << (8 * i);
    return static_cast<std::int32_t>(v);
  }
  // The rest of the input, cycled; zeros when there is none.
  std::uint8_t pixelByte(std::size_t n) const {
    return at_ < size_ ? data_[at_ + n % (size_ - at_)] : 0;
  }

 private:
  const std::uint8_t *data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct Harness {
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
  std::int32_t complexity = 0;
};

Harness &harness() {
  static Harness *const instance = [] {
    auto *h = new Harness;
    std::string error;
    h->module = refhost::Module::load(FUZZ_MODULE_PATH, error);
    if (!h->module) __builtin_trap();
    refhost::SessionOptions options;
    options.threads = 1;
    h->session = std::make_unique<refhost::Session>(*h->module, options);
    if (!h->session->prepare().ok()) __builtin_trap();
    h->complexity = h->session->params().find("Complexity").value_or(0);
    return h;
  }();
  return *instance;
}

bool hasValue(std::int32_t kind) {
  return kind == fx::IntSlider || kind == fx::FixedSlider || kind == fx::Angle ||
         kind == fx::Checkbox || kind == fx::Color || kind == fx::Point || kind == fx::Popup;
}

}  // namespace

// Loads the module before the fuzzer counts the instrumented code, so that
// the module's own branches guide it.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  harness();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Harness &h = harness();
  refhost::Session &session = *h.session;
  refhost::ParamModel &params = session.params();
  Bytes in(data, size);
  const std::int32_t width = in.byte() % 97;
  const std::int32_t height = in.byte() % 49;
  const std::int32_t pad = in.byte() % 4;
  refhost::RenderOptions render;
  render.resolutionDivisor = 1 + in.byte() % 3;
  render.threads = 1;
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const std::int32_t kind = params.def(i).kind;
    if (!hasValue(kind)) continue;
    if (kind == fx::Point) {
      const std::int32_t x = in.int32();
      params.setRawPoint(i, x, in.int32());
      continue;
    }
    std::int32_t v = in.int32();
    if (i == h.complexity) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(v) % 21) - 4;
    params.setRaw(i, v);
  }
  session.clearCallLog();  // the log would grow over millions of runs
  (void)session.refresh();

  refhost::Image layer(width, height, pad);
  std::size_t n = 0;
  for (std::int32_t y = 0; y < layer.height(); ++y) {
    auto *row = reinterpret_cast<std::uint8_t *>(layer.row(y));
    for (std::int32_t b = 0; b < layer.rowBytes(); ++b) row[b] = in.pixelByte(n++);
  }
  refhost::Image first;
  refhost::Image second;
  const refhost::Result a = session.render(layer, first, render);
  const refhost::Result b = session.render(layer, second, render);
  session.clearCallLog();
  if (a.code != b.code || !first.samePixels(second)) __builtin_trap();
  return 0;
}
