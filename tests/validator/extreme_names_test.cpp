// The extreme-value check finds its parameters by name and skips a name a
// module lacks; over the real module every name must be found, or the check
// would pass without rendering a single extreme value.
#include <gtest/gtest.h>

#include <string>

#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/session.h"
#include "validator/extreme_values.h"

namespace {

TEST(ExtremeValues, EveryNamedParameterExistsInTheRealModule) {
  std::string error;
  const auto module = refhost::Module::load(FRAYWICK_MODULE_PATH, error);
  ASSERT_TRUE(module) << error;
  refhost::SessionOptions options;
  options.threads = 1;
  refhost::Session session(*module, options);
  ASSERT_TRUE(session.prepare().ok());
  const auto names = fwvalidate::extremeParameterNames();
  EXPECT_EQ(names.size(), 6u);  // the five of the list and the cycle switch
  for (const std::string &name : names) {
    EXPECT_TRUE(session.params().find(name).has_value()) << name;
  }
}

}  // namespace
