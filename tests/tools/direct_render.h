// Renders through the reference host directly, without the tool, so tests
// can check that the tool's options reach the parameters they name.
#pragma once

#include <functional>
#include <string_view>

#include "refhost/image.h"
#include "refhost/param_model.h"

namespace tooltest {

// Sets parameters by registered name; a failed set fails the test.
struct Settings {
  refhost::ParamModel &model;
  void fromText(std::string_view name, std::string_view text);
};

refhost::Image renderDirect(const refhost::Image &input,
                            const std::function<void(Settings &)> &apply = {}, int divisor = 1);

}  // namespace tooltest
