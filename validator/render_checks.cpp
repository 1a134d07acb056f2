// Rendering: every variant, both ends of every range, random values, odd and
// padded layers, any thread count, several sessions at once.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/records.h"
#include "validator/check_list.h"
#include "validator/host_driver.h"

namespace fwvalidate {
namespace {

// The sides differ, so a render that mixes up width and height does not pass unnoticed as it could
// on a square layer.
constexpr std::int32_t kLayerWidth = 40;
constexpr std::int32_t kLayerHeight = 30;

// The session is built on the module object, so the order of the members matters: they are
// destroyed in reverse, the session before the module. Holding the module by pointer also keeps
// its address unchanged when the struct is moved.
struct Prepared {
  std::unique_ptr<refhost::Module> module;
  std::unique_ptr<refhost::Session> session;
};

Prepared prepared(const CheckContext &context, int threads = 1) {
  Prepared p;
  p.module = loadModule(context);
  p.session = std::make_unique<refhost::Session>(*p.module, sessionOptions(threads));
  prepare(*p.session);
  return p;
}

// Renders the values twice; the two must agree.
refhost::Image renderTwice(refhost::Session &session, const refhost::Image &layer,
                           const Values &values, const std::string &what) {
  // The values are set once for both renders, so the second starts from whatever the first left in
  // the session. A result that depends on such leftovers shows up as a difference.
  applyValues(session, values);
  const std::string at = what + " (" + describe(session.params(), values) + ", layer " +
                         std::to_string(layer.width()) + "x" + std::to_string(layer.height()) + ")";
  const refhost::Image first = renderOrFail(session, layer, -1, at);
  const refhost::Image second = renderOrFail(session, layer, -1, at);
  if (const std::string d = difference(first, second); !d.empty()) {
    fail(at + ": two renders differ: " + d);
  }
  return first;
}

// The defaults with each choice of each popup in turn.
std::vector<Values> variants(const refhost::ParamModel &params) {
  // Only one popup leaves its default at a time, so the list grows with the sum of the choices and
  // not with their product: popups of 3 and 2 choices give 1 + 2 + 1 = 4 sets, not 6.
  const Values defaults = defaultValues(params);
  std::vector<Values> all = {defaults};
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const fx::ParamDef &def = params.def(i);
    if (def.kind != fx::Popup) continue;
    // Choices count from 1, so the last valid one is choiceCount itself.
    for (std::int32_t c = 1; c <= def.u.popup.choiceCount; ++c) {
      // The defaults already stand first in the list and cover this choice.
      if (c == def.u.popup.defaultChoice) continue;
      Values v = defaults;
      setValue(v, i, c);
      all.push_back(v);
    }
  }
  return all;
}

// There are no expected pixels here: a variant passes when its renders succeed and agree with each
// other.
void checkVariants(const CheckContext &context) {
  Prepared p = prepared(context);
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  for (const Values &values : variants(p.session->params())) {
    renderTwice(*p.session, layer, values, "variant");
  }
}

void checkRangeEnds(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::ParamModel &params = p.session->params();
  const refhost::Image layer = testLayer(kLayerWidth, kLayerHeight);
  // From level 3 each end meets every variant, not only the defaults.
  const std::vector<Values> bases =
      context.level >= 3 ? variants(params) : std::vector<Values>{defaultValues(params)};
  for (std::int32_t i = 1; i < params.count(); ++i) {
    const fx::ParamDef def = params.def(i);
    if (!isSlider(def.kind)) continue;
    for (const std::int32_t end : {def.u.slider.validMin, def.u.slider.validMax}) {
      // Taken by value, so that setting the end changes a copy and the base stays intact for the
      // next slider.
      for (Values values : bases) {
        setValue(values, i, end);
        renderTwice(*p.session, layer, values, "range end");
      }
    }
  }
}

void checkRandom(const CheckContext &context) {
  Prepared p = prepared(context);
  Random random(context.seed, "render.random");
  // Grows with the square of the level: 10 cases at level 1, 90 at level 3, 250 at level 5.
  const int cases = 10 * context.level * context.level;
  for (int n = 0; n < cases; ++n) {
    // Width, height and values come from one generator, so the order of these draws is part of
    // what a seed means. Separate statements fix it; as arguments of a single call they could be
    // evaluated in any order.
    const auto w = static_cast<std::int32_t>(random.between(1, 64));
    const auto h = static_cast<std::int32_t>(random.between(1, 64));
    const Values values = randomValues(p.session->params(), random, w, h);
    renderTwice(*p.session, testLayer(w, h), values, "random case " + std::to_string(n + 1));
  }
}

struct Size {
  std::int32_t width;
  std::int32_t height;
};

void checkSizes(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::Session &session = *p.session;
  const std::vector<Size> sizes = {{1, 1}, {1, 1000}, {1000, 1}, {1, 100000}, {100000, 1}, {2, 3},
                                   {7, 5}, {3, 64},   {0, 0},    {0, 17},     {17, 0},     {0, 1}};
  for (const Values &values : variants(session.params())) {
    for (const Size size : sizes) {
      const refhost::Image layer = testLayer(size.width, size.height);
      if (size.width > 0 && size.height > 0) {
        renderTwice(session, layer, values, "size");
        continue;
      }
      // An empty layer: any answer but a crash, and nothing left behind.
      applyValues(session, values);
      // Counted after the values are set, so that only handles the render itself leaves behind
      // make a difference.
      const std::size_t handles = session.liveHandles();
      refhost::Image output;
      session.render(layer, output);
      if (session.liveHandles() != handles) fail("an empty layer's render left a handle");
    }
    // Padded rows, in the layer and in the output: the padding stays as it
    // was and the visible pixels equal an unpadded render's.
    applyValues(session, values);
    const refhost::Image plain = testLayer(23, 9);
    const refhost::Image expected = renderOrFail(session, plain, -1, "unpadded render");
    // The layer and the output get different padding, 3 and 5, so a render that steps through one
    // with the row length of the other gives wrong pixels.
    const refhost::Image paddedLayer = testLayer(23, 9, 3);
    refhost::Image output(23, 9, 5);
    // The whole row is filled, visible pixels included, so a pixel the render skips keeps the
    // filler and normally differs from the expected image too.
    for (std::int32_t y = 0; y < 9; ++y) {
      std::memset(reinterpret_cast<unsigned char *>(output.row(y)), 0x5C,
                  static_cast<std::size_t>(output.rowBytes()));
    }
    const fx::Err code = renderRaw(session, paddedLayer, output);
    const std::string at = "padded render (" + describe(session.params(), values) + ")";
    if (code != fx::kErrNone) fail(at + " answered code " + std::to_string(code));
    if (const std::string d = difference(expected, output); !d.empty()) {
      fail(at + " differs from the unpadded one: " + d);
    }
    for (std::int32_t y = 0; y < 9; ++y) {
      const auto *row = reinterpret_cast<const std::uint8_t *>(output.row(y));
      // A pixel takes four bytes, so the visible part of a row is bytes 0 to 91 and the padding
      // starts at 23 * 4 = 92.
      for (std::int32_t b = 23 * 4; b < output.rowBytes(); ++b) {
        if (row[b] != 0x5C) fail(at + " wrote into the padding of row " + std::to_string(y));
      }
    }
  }
}

// Large enough that the host's iterator splits it into several blocks.
constexpr std::int32_t kWideWidth = 320;
constexpr std::int32_t kWideHeight = 240;

void checkThreads(const CheckContext &context) {
  Prepared p = prepared(context);
  refhost::Session &session = *p.session;
  const refhost::Image layer = testLayer(kWideWidth, kWideHeight);
  std::vector<Values> cases = variants(session.params());
  Random random(context.seed, "render.threads");
  // Level 1 adds no random cases and runs the variants alone; level 3 adds 8 and level 5 adds 16.
  for (int n = 0; n < 4 * (context.level - 1); ++n) {
    cases.push_back(randomValues(session.params(), random, kWideWidth, kWideHeight));
  }
  for (const Values &values : cases) {
    applyValues(session, values);
    const std::string at = describe(session.params(), values);
    const refhost::Image serial = renderOrFail(session, layer, 1, at);
    // The second 4 comes after 8, so the same session also has to go down to fewer threads.
    for (const int threads : {2, 3, 4, 8, 4}) {
      const refhost::Image parallel = renderOrFail(session, layer, threads, at);
      if (const std::string d = difference(serial, parallel); !d.empty()) {
        fail(at + ": " + std::to_string(threads) + " threads render other pixels than one: " + d);
      }
    }
  }
}

// All sessions share one module, and each worker creates a session of its own on it. Expected
// images are rendered beforehand by a lone session, so any difference later comes from the
// sessions running side by side or from the changed order of cases.
void checkConcurrentSessions(const CheckContext &context) {
  auto module = loadModule(context);
  // The cases and their single-session answers first.
  refhost::Session reference(*module, sessionOptions());
  prepare(reference);
  Random random(context.seed, "render.concurrent-sessions");
  const int caseCount = 4 + 4 * context.level;
  // These three vectors run in parallel by case number. They are complete before the first worker
  // starts and are only read afterwards, so the workers need no lock for them.
  std::vector<Values> cases;
  std::vector<refhost::Image> layers;
  std::vector<refhost::Image> expected;
  for (int n = 0; n < caseCount; ++n) {
    const auto w = static_cast<std::int32_t>(random.between(16, 96));
    const auto h = static_cast<std::int32_t>(random.between(16, 96));
    cases.push_back(randomValues(reference.params(), random, w, h));
    layers.push_back(testLayer(w, h));
    applyValues(reference, cases.back());
    expected.push_back(renderOrFail(reference, layers.back(), 1, "reference render"));
  }

  constexpr int kSessions = 4;
  // One slot for each worker, sized in advance, so no two threads write the same string. An empty
  // slot means that the session met no failure.
  std::vector<std::string> failures(kSessions);
  std::atomic<int> ready{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kSessions; ++t) {
    // The number t is copied because the loop goes on changing it; the rest is captured by
    // reference and stays alive until the joins below.
    workers.emplace_back([&, t] {
      try {
        // One pixel thread each: the sessions' own threads are the parallel
        // part, so that a race detector sees every synchronisation.
        refhost::Session session(*module, sessionOptions(1));
        prepare(session);
        // Start together, so the renders overlap.
        ready.fetch_add(1);
        while (ready.load() < kSessions) std::this_thread::yield();
        for (int round = 0; round < 3; ++round) {
          for (int n = 0; n < caseCount; ++n) {
            // With 8 cases, the worker with t = 2 takes 2, 3 and so on to 7, then 0 and 1. At the
            // same step the sessions therefore work on different cases.
            const int k = (n + t) % caseCount;  // each session its own order
            applyValues(session, cases[static_cast<std::size_t>(k)]);
            const refhost::Image out =
                renderOrFail(session, layers[static_cast<std::size_t>(k)], -1, "render");
            const std::string d = difference(expected[static_cast<std::size_t>(k)], out);
            if (!d.empty()) {
              failures[static_cast<std::size_t>(t)] =
                  "session " + std::to_string(t + 1) + ", case " + std::to_string(k + 1) + " (" +
                  describe(session.params(), cases[static_cast<std::size_t>(k)]) +
                  ") differs from a lone session's render: " + d;
              return;
            }
          }
        }
      } catch (const std::exception &e) {
        // An exception that left the thread function would end the whole process, so its text is
        // kept for the main thread.
        failures[static_cast<std::size_t>(t)] = e.what();
        // Session setup may throw before this worker has counted itself, and the others would then
        // wait forever. Adding the full count ends their wait at once; going above it is harmless,
        // since they only test for less than.
        ready.fetch_add(kSessions);  // release the others
      }
    });
  }
  // The slots may be read only once every worker has finished.
  for (std::thread &w : workers) w.join();
  for (const std::string &f : failures) {
    if (!f.empty()) fail(f);
  }
}

}  // namespace

// The names appear in the result lines and are what the name filter searches. The random streams
// are named separately inside the checks, so renaming an entry here leaves its cases as they were.
void addRenderChecks(std::vector<Check> &checks) {
  checks.push_back({"render.variants", &checkVariants, 1});
  checks.push_back({"render.range-ends", &checkRangeEnds, 1});
  checks.push_back({"render.random", &checkRandom, 1});
  checks.push_back({"render.sizes", &checkSizes, 1});
  checks.push_back({"render.threads", &checkThreads, 1});
  checks.push_back({"render.concurrent-sessions", &checkConcurrentSessions, 1});
}

}  // namespace fwvalidate
