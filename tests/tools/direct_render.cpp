/*
 * Loads the built module once, then gives each render its own session, so parameters set for one
 * image do not carry over to the next. A call prepares the session, lets the caller change
 * parameters through Settings, and renders at the requested divisor. Failures are recorded as test
 * failures along the way, and the image is returned regardless.
 */
#include "direct_render.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refhost/module.h"
#include "refhost/session.h"

namespace tooltest {

void Settings::fromText(std::string_view name, std::string_view text) {
  // ASSERT_TRUE returns from this function alone, before the empty optional is dereferenced; the
  // caller's remaining settings are still applied.
  const std::optional<std::int32_t> index = model.find(name);
  ASSERT_TRUE(index.has_value()) << name;
  EXPECT_EQ(model.setFromText(*index, text), "") << name << " = " << text;
}

refhost::Image renderDirect(const refhost::Image &input,
                            const std::function<void(Settings &)> &apply, int divisor) {
  // The initializer runs on the first call only, so a failed load is remembered too: later calls
  // return an empty image without trying again.
  static std::unique_ptr<refhost::Module> module = [] {
    std::string error;
    auto loaded = refhost::Module::load(FRAYWICK_MODULE_PATH, error);
    EXPECT_NE(loaded, nullptr) << error;
    return loaded;
  }();
  refhost::Image output;
  if (!module) {
    return output;
  }
  refhost::Session session(*module);
  EXPECT_TRUE(session.prepare().ok());
  if (apply) {
    const refhost::Result changed = session.changeParam([&](refhost::ParamModel &m) {
      Settings settings{m};
      apply(settings);
      return std::string();
    });
    EXPECT_TRUE(changed.ok()) << changed.message;
  }
  refhost::RenderOptions options;
  options.resolutionDivisor = divisor;
  const refhost::Result result = session.render(input, output, options);
  EXPECT_TRUE(result.ok()) << result.code << " " << result.message;
  return output;
}

}  // namespace tooltest
