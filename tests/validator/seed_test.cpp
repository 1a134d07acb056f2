// A printed seed reproduces a failure: the same seed runs the same random
// cases, so the same case fails for the same reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "validator/validate.h"

namespace {

// odd_level.so renders differently each time only when its Level is odd,
// which only some random cases hit.
std::vector<std::string> randomFailures(std::uint64_t seed) {
  fwvalidate::ValidateOptions options;
  options.modulePath = std::string(FRAYWICK_TEST_MODULES_DIR) + "/odd_level.so";
  options.level = 3;
  options.seed = seed;
  options.only = "render.random";
  std::vector<std::string> reasons;
  for (const auto &report : fwvalidate::runValidation(options, nullptr)) {
    reasons.push_back(report.passed ? "passed" : report.reason);
  }
  return reasons;
}

TEST(Seed, SameSeedFailsTheSameCaseAgain) {
  for (const std::uint64_t seed : {1ull, 20261223ull, 0xFFFFFFFFFFFFFFFFull}) {
    const auto first = randomFailures(seed);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("random case"), std::string::npos) << first[0];
    EXPECT_EQ(randomFailures(seed), first) << "seed " << seed;
  }
}

}  // namespace
