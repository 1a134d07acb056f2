// Whole renders of the built-in sample layer through the reference host,
// hashed and compared with the recorded hashes in golden/golden_hashes.txt.
// They guard against unintended change anywhere on the road of a render.
//
// After an intended change, regenerate with
//   FRAYWICK_UPDATE_GOLDEN=1 test_render --gtest_filter='Golden*'
// and commit the new file together with the change that explains it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "params/param_index.h"
#include "refhost/image.h"
#include "refhost/module.h"
#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "refhost/session.h"

namespace {

using fraywick::ParamIndex;
using refhost::ParamModel;

constexpr std::int32_t slot(ParamIndex i) {
  return fraywick::paramSlot(i);
}

// The same path is read and written. FRAYWICK_TEST_DIR has to expand to a string literal, as it is
// joined to the rest at compile time.
const char *const kGoldenPath = FRAYWICK_TEST_DIR "/golden/golden_hashes.txt";

// FNV-1a, 64 bits, over the visible pixel bytes row by row (alpha, red,
// green, blue), preceded by the size so that differently shaped outputs
// never share a hash.
std::uint64_t hashImage(const refhost::Image &image) {
  std::uint64_t h = 14695981039346656037ull;
  // The XOR comes before the multiplication; the other order is plain FNV-1 and would change the
  // recorded hashes.
  auto mix = [&h](std::uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ull;
  };
  for (const std::int32_t dim : {image.width(), image.height()}) {
    // The four bytes go in lowest first whatever the machine's byte order, so a width of 96 is
    // mixed as 96, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
      mix(static_cast<std::uint8_t>(static_cast<std::uint32_t>(dim) >> shift));
    }
  }
  for (std::int32_t y = 0; y < image.height(); ++y) {
    // Rows are fetched one at a time and read only up to the width, so padding between rows never
    // enters the hash.
    const fx::Pixel8 *row = image.row(y);
    for (std::int32_t x = 0; x < image.width(); ++x) {
      // Channels are named one by one, which keeps the hash independent of their order in the
      // pixel struct.
      mix(row[x].alpha);
      mix(row[x].red);
      mix(row[x].green);
      mix(row[x].blue);
    }
  }
  return h;
}

std::string hex(std::uint64_t v) {
  // Sixteen digits and the terminating zero. Padding gives each hash the same width: 255 becomes
  // 00000000000000ff.
  char buf[17] = {};
  std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// A file that cannot be opened gives an empty map, which the comparing test reports as a failure.
// Lines with fewer than two fields are passed over, and a repeated name keeps its last value.
std::map<std::string, std::string> readGolden() {
  std::map<std::string, std::string> out;
  std::ifstream in(kGoldenPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::string value;
    if (fields >> name >> value) out[name] = value;
  }
  return out;
}

// Replaces the whole file, so cases that no longer exist disappear from it. Names must not contain
// blanks, because readGolden splits each line at white space.
void writeGolden(const std::vector<std::pair<std::string, std::string>> &entries) {
  std::ofstream out(kGoldenPath, std::ios::trunc);
  out << "# FNV-1a 64 of rendered pixels (size first, then alpha, red, green, blue per pixel).\n"
         "# Regenerate: FRAYWICK_UPDATE_GOLDEN=1 test_render --gtest_filter='Golden*'\n";
  for (const auto &[name, value] : entries) out << name << ' ' << value << '\n';
}

// Only the exact value 1 turns recording on; with 0 or an empty value the tests compare as usual.
bool updating() {
  const char *v = std::getenv("FRAYWICK_UPDATE_GOLDEN");
  return v != nullptr && std::string(v) == "1";
}

using Setup = std::function<std::string(ParamModel &)>;

// An empty string means success, in the same way as for the ParamModel setters.
std::string noChange(ParamModel &) {
  return {};
}

// Every control away from its default.
std::string varied(ParamModel &p) {
  // Messages are joined, so the result is empty only if none of the setters complained. EdgeType
  // is left alone here, since render() sets it from the case.
  std::string e;
  e += p.setColor(slot(ParamIndex::EdgeColor), fx::Pixel8{255, 20, 200, 90});
  e += p.setFixed(slot(ParamIndex::Border), 16.0);
  e += p.setFixed(slot(ParamIndex::EdgeSharpness), 1.5);
  e += p.setFixed(slot(ParamIndex::FractalInfluence), 0.7);
  e += p.setFixed(slot(ParamIndex::Scale), 60.0);
  e += p.setFixed(slot(ParamIndex::StretchWidthOrHeight), 1.5);
  e += p.setPoint(slot(ParamIndex::OffsetTurbulence), 3.0, -2.0);
  e += p.setInt(slot(ParamIndex::Complexity), 5);
  e += p.setAngleDegrees(slot(ParamIndex::Evolution), 123.5);
  e += p.setCheckbox(slot(ParamIndex::CycleEvolution), true);
  e += p.setInt(slot(ParamIndex::CycleRevolutions), 2);
  e += p.setInt(slot(ParamIndex::RandomSeed), 4711);
  return e;
}

// The name is the key in the golden file and must be unique. edgeType is the popup value, counted
// from 1.
struct GoldenCase {
  std::string name;
  std::int32_t edgeType;
  Setup setup;
  int divisor;
};

std::vector<GoldenCase> goldenCases() {
  const char *const types[] = {"roughen", "roughen-color", "cut",       "spiky",
                               "rusty",   "rusty-color",   "photocopy", "photocopy-color"};
  std::vector<GoldenCase> cases;
  // Popup values start at 1 and the array at 0, hence t - 1. Eight types with two setups each,
  // plus the two half-size cases below, make 18 cases.
  for (std::int32_t t = 1; t <= 8; ++t) {
    cases.push_back({std::string(types[t - 1]) + "-defaults", t, noChange, 1});
    cases.push_back({std::string(types[t - 1]) + "-varied", t, varied, 1});
  }
  cases.push_back({"roughen-varied-half", 1, varied, 2});
  cases.push_back({"photocopy-color-varied-half", 8, varied, 2});
  return cases;
}

class GoldenRender : public testing::Test {
 protected:
  // Runs before each test. A failed assertion here is fatal, so the test body, which dereferences
  // module_, is not run.
  void SetUp() override {
    std::string error;
    module_ = refhost::Module::load(FRAYWICK_MODULE_PATH, error);
    ASSERT_NE(module_, nullptr) << error;
  }

  // A fresh session per render, so no state can leak between cases.
  refhost::Image render(const GoldenCase &c, int threads) {
    refhost::SessionOptions options;
    options.threads = threads;
    refhost::Session session(*module_, options);
    refhost::Image output;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns an image. Parameters are changed after prepare() and before the
    // render.
    EXPECT_TRUE(session.prepare().ok());
    EXPECT_TRUE(session
                    .changeParam([&c](ParamModel &p) {
                      // C++ does not fix which operand of + runs first. That is harmless as long
                      // as no setup touches EdgeType; one that did would make the result depend on
                      // the compiler.
                      return p.setPopup(slot(ParamIndex::EdgeType), c.edgeType) + c.setup(p);
                    })
                    .ok())
        << c.name;
    refhost::RenderOptions ro;
    // A divisor of 2 turns the 96 by 64 layer into a 48 by 32 output, which the hash test checks.
    ro.resolutionDivisor = c.divisor;
    const refhost::Result r = session.render(layer_, output, ro);
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.code << " " << r.message;
    return output;
  }

  std::unique_ptr<refhost::Module> module_;
  refhost::Image layer_ = refhost::makeSampleLayer(96, 64);
};

// All cases are rendered before anything is compared or written, so an update records the complete
// set or, if a size assertion fails, nothing.
TEST_F(GoldenRender, SampleLayerHashesMatchTheRecordedOnes) {
  const std::map<std::string, std::string> golden = readGolden();
  std::vector<std::pair<std::string, std::string>> now;
  for (const GoldenCase &c : goldenCases()) {
    const refhost::Image out = render(c, 0);
    ASSERT_EQ(out.width(), 96 / c.divisor);
    ASSERT_EQ(out.height(), 64 / c.divisor);
    now.emplace_back(c.name, hex(hashImage(out)));
  }
  if (updating()) {
    writeGolden(now);
    // The skip also leaves the function, so an updating run is reported as skipped, not passed,
    // and never compares hashes with those it just wrote.
    GTEST_SKIP() << "wrote " << kGoldenPath;
  }
  ASSERT_FALSE(golden.empty()) << "no recorded hashes in " << kGoldenPath
                               << "; run with FRAYWICK_UPDATE_GOLDEN=1 to record them";
  for (const auto &[name, value] : now) {
    const auto it = golden.find(name);
    // A missing name ends the test, since the iterator could not be read. A differing hash only
    // marks a failure, so one run lists the changed cases up to that point.
    ASSERT_NE(it, golden.end()) << name << " has no recorded hash";
    EXPECT_EQ(value, it->second) << name;
  }
  // Every current name was found above, so a different count means the file holds entries for
  // cases that no longer exist.
  EXPECT_EQ(golden.size(), now.size());
}

// The renders differ from one another: a hash over the copy alone, or a
// routine that changes nothing, would make several types agree.
TEST_F(GoldenRender, EveryEdgeTypeChangesTheFrameItsOwnWay) {
  std::map<std::string, std::string> seen;
  for (const GoldenCase &c : goldenCases()) {
    // Half-size cases are left out because the size is part of the hash: they would differ from
    // the rest even if the pixels agreed in content.
    if (c.divisor != 1) continue;
    const std::string h = hex(hashImage(render(c, 0)));
    // emplace keeps the entry already there, so on a clash it->second names the earlier case with
    // the same hash.
    const auto [it, fresh] = seen.emplace(h, c.name);
    EXPECT_TRUE(fresh) << c.name << " renders the same as " << it->second;
  }
}

TEST_F(GoldenRender, OneThreadRendersTheSameAsAll) {
  for (const GoldenCase &c : goldenCases()) {
    if (c.divisor != 1) continue;
    SCOPED_TRACE(c.name);
    // Compares pixels directly, not hashes, and needs no recorded values; output that depends on
    // how the work is divided among threads shows up here.
    EXPECT_TRUE(render(c, 1).samePixels(render(c, 0)));
  }
}

}  // namespace
