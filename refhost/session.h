// One effect instance driven by the reference host: its own request, reply,
// service tables, string table, handles and parameters, over a shared
// loaded Module. Several sessions may live at once, on different threads;
// one session is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/records.h"
#include "host/types.h"
#include "refhost/faults.h"

namespace refhost {

class Image;
class Module;
class ParamModel;

struct Result {
  fx::Err code = 0;     // what the module (or the host check) answered
  std::string message;  // the module's failure text (bit 0x100) or the host's reason
  bool ok() const { return code == 0 && message.empty(); }
};

struct SessionOptions {
  std::string catalogPath;  // optional translations, "key=text" lines
  int threads = 0;          // pixel iteration and border pass; 0 = all cores
  bool logCalls = true;     // keep callLog(); long runs may turn it off
  Faults faults;
};

// Where the last render's time went, in milliseconds: the host's copy,
// border pass and pixel iteration (each as long as its service ran), and the
// module's own work, the rest of the render command (its settings, context
// and tables). Zero for a service the render did not call.
struct RenderPhases {
  double copyMs = 0.0;
  double borderMs = 0.0;
  double pixelsMs = 0.0;
  double moduleMs = 0.0;
};

struct RenderOptions {
  int resolutionDivisor = 1;  // 1 = full, n = proxy render at 1/n (n up to 64)
  int threads = -1;           // -1 = the session's
};

class Session {
 public:
  explicit Session(const Module &module, SessionOptions options = {});
  ~Session();  // shuts down if started, then frees what the module left
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The high-level commands clear the reply's flags and message first and
  // surface a failure text the module flags with 0x100 in Result.message.
  Result startup();                 // also checks reply.version against the effect version
  Result about(std::string &text);  // "#{cr}" shown as "\n"
  Result shutdown();
  Result defineParams();  // clears the parameter model, sends command 4
  Result refresh();       // command 13
  Result prepare();       // startup, defineParams, refresh

  // Applies a change through the model, then sends command 13 as a host
  // would. The change returns an error text, "" on success.
  Result changeParam(const std::function<std::string(ParamModel &)> &change);

  // Renders `input` into `output`. An output of the layer's size without row
  // padding is written in place (its old pixels are all overwritten); any
  // other is replaced by a new image of that size. After a failed render
  // every output pixel is 0. `output` may be `input` itself. A proxy render at 1/n box-filters the
  // layer down by n, sets resolutionScaleX to 1/n and delivers every point parameter divided by n
  // (rounded to nearest, restored afterwards); slider values go unchanged.
  Result render(const Image &input, Image &output, const RenderOptions &options = {});

  // The phases of the last render() (all zero before the first).
  const RenderPhases &lastRenderPhases() const;

  // Raw: sends the command with the current request, reply, parameters and
  // output raster, changing nothing first. Returns the module's code.
  fx::Err sendCommand(std::uint32_t command);

  bool started() const;
  ParamModel &params();
  const ParamModel &params() const;
  fx::HostRequest &request();
  fx::HostReply &reply();
  fx::Raster &outputRaster();
  Faults &faults();

  std::size_t liveHandles() const;
  std::size_t liveStringTables() const;
  int suitesAcquired() const;  // suites handed out
  int suitesReleased() const;  // releaseSuite calls
  // Every host service call in order: "newHandle(8)", "getString(17)", ...
  const std::vector<std::string> &callLog() const;
  void clearCallLog();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace refhost
