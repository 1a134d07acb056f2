// fraywick render: one image or a sequence, from PNG files or the built-in
// sample, into PNG files.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "refhost/param_model.h"
#include "refhost/sample_layer.h"
#include "tools/commands.h"
#include "tools/controls.h"
#include "tools/frame_range.h"
#include "tools/image_files.h"
#include "tools/interrupt.h"
#include "tools/module_setup.h"
#include "tools/render_job.h"
#include "tools/tool_error.h"
#include "tools/value_options.h"

namespace fwtool {
namespace {

// Options with a value are kept as text, where empty means not given. That lets runRender choose
// the defaults, spot options that exclude each other and name the option in its error.
struct RenderArgs {
  std::string input;
  std::string output;
  std::string modulePath;
  ControlOptions controls;
  std::string frames;
  std::string evolutionSpeed;
  std::string loop;
  std::string shard;
  std::string threads;
  std::string resolution;
  std::string sampleSize;
  bool quiet = false;
  bool force = false;
};

// Notices such as "16-bit RGB converted" once per kind, not once per frame.
class NoticeOnce {
 public:
  // Keeps a reference, so the Progress must outlive this object.
  explicit NoticeOnce(Progress &progress) : progress_(progress) {}
  void operator()(const std::string &line) {
    // The kind is what follows the last ": ". For "a.png: 16-bit RGB converted" it is "16-bit RGB
    // converted", so the same notice for b.png is dropped. The first line of a kind is shown
    // whole, with its file name.
    const std::size_t colon = line.rfind(": ");
    const std::string kind = colon == std::string::npos ? line : line.substr(colon + 2);
    // Held over the lookup and the insertion together, so two threads bringing the same kind
    // cannot both find it new.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (seen_.insert(kind).second) {
      progress_.note("note: " + line);
    }
  }

 private:
  Progress &progress_;
  std::mutex mutex_;
  std::set<std::string> seen_;
};

int runRender(const RenderArgs &args) {
  // Everything a person can get wrong on the command line is checked before
  // the module is loaded, and nothing is written before every check passed.
  const FramePattern output(args.output, "--output");
  std::optional<FramePattern> inputPattern;
  if (!args.input.empty()) {
    // An existing file is a still, even when its name holds a '%' or '#'.
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // file and is tried as a pattern.
    if (std::filesystem::is_regular_file(args.input, ec)) {
      inputPattern = FramePattern::literal(args.input);
    } else {
      try {
        inputPattern = FramePattern(args.input, "INPUT");
      } catch (const Failure &notAPattern) {
        // Turned into an input error, because a name that is neither a file nor a pattern may just
        // as well be a mistyped file name; the pattern's own complaint is kept in brackets.
        throw Failure(kExitInput, "cannot read " + args.input +
                                      ": no such file, and no sequence pattern either (" +
                                      notAPattern.what() + ")");
      }
    }
  }
  const bool inputSequence = inputPattern && inputPattern->hasFrameField();
  // A pattern does not say which frame numbers are wanted, so they have to be given.
  if (args.frames.empty() && (output.hasFrameField() || inputSequence)) {
    throw Failure(kExitUsage,
                  (inputSequence ? "INPUT '" + args.input : "--output '" + args.output) +
                      "' is a sequence pattern; give the frames with --frames FIRST-LAST");
  }
  const FrameRange range = args.frames.empty() ? FrameRange{} : parseFrameRange(args.frames);
  // Without a frame field all the frames would be written to the same file, one over the other.
  if (range.count() > 1 && !output.hasFrameField()) {
    throw Failure(kExitUsage, "--output '" + args.output +
                                  "' has no frame field but --frames asks for " +
                                  std::to_string(range.count()) +
                                  " frames; name the output like out.####.png or out.%04d.png");
  }
  if (!args.loop.empty() && !args.evolutionSpeed.empty()) {
    throw Failure(kExitUsage, "--loop and --evolution-speed both set the animation; use one");
  }
  if (!args.sampleSize.empty() && !args.input.empty()) {
    throw Failure(kExitUsage,
                  "--sample-size applies to the built-in sample only; leave out INPUT "
                  "or --sample-size");
  }
  // Both animation options work from the frame number, not from the position in job.frames, so
  // shards rendered separately fit together. With --evolution 5 and speed 3, frame 10 gets 35
  // degrees.
  EvolutionSchedule schedule;
  if (!args.evolutionSpeed.empty()) {
    schedule.speedDegrees = parseDecimal(args.evolutionSpeed, "--evolution-speed");
  }
  if (!args.loop.empty()) {
    schedule.loopFrames = parseWhole(args.loop, "--loop", 1, 1'000'000);
  }
  const Shard shard = args.shard.empty() ? Shard{} : parseShard(args.shard);
  const int threads =
      args.threads.empty() ? 0 : static_cast<int>(parseWhole(args.threads, "--threads", 1, 1024));
  const int divisor = args.resolution.empty() ? 1 : parseResolution(args.resolution);
  const Size sampleSize =
      args.sampleSize.empty() ? Size{640, 360} : parseSize(args.sampleSize, "--sample-size");

  RenderJob job;
  // Shard 2/3 of frames 10-16 takes positions 2 and 5, which are frames 11 and 14.
  job.frames = selectFrames(range, shard);
  // Not an error: when a range is split into more shards than it has frames, some shards have no
  // work. Three frames with shard 4/5 end here with a success code, before the module is loaded.
  if (job.frames.empty()) {
    if (!args.quiet) {
      std::fprintf(stderr, "fraywick: shard %s of frames %s selects no frame; nothing to do\n",
                   args.shard.c_str(), args.frames.c_str());
    }
    return kExitOk;
  }
  std::set<std::string> folders;
  for (const std::int64_t frame : job.frames) {
    const std::string out = output.path(frame);
    // Compared frame by frame, since two different patterns can still name the same file for some
    // frame.
    if (inputPattern && !args.force && sameFile(inputPattern->path(frame), out)) {
      throw Failure(kExitUsage, "--output '" + out +
                                    "' is the input file; pass --force to "
                                    "overwrite it");
    }
    // Checks each folder once, at the first frame that goes there. "shots/a.png" gives "shots/";
    // for a name without a slash npos + 1 wraps to 0 and the key is empty.
    if (folders.insert(out.substr(0, out.rfind('/') + 1)).second) {
      checkOutputFolder(out);
    }
  }

  const std::unique_ptr<refhost::Module> module = loadModule(args.modulePath);
  // The job holds plain pointers to the module, the progress and the still image. All three are
  // locals here and outlast runRenderJob.
  job.module = module.get();
  job.controls = args.controls;
  job.loop = schedule.loopFrames > 0;
  job.outputPattern = output;
  job.threads = threads;
  job.resolutionDivisor = divisor;
  // Everything above must be set by now, as the sessions are prepared from the job. The schedule
  // follows later because its starting values are read from a prepared session.
  std::vector<std::unique_ptr<refhost::Session>> sessions = prepareSessions(job);

  // The schedule starts from the values the model holds after the options.
  const refhost::ParamModel &model = sessions.front()->params();
  schedule.base = model.def(paramIndex(*sessions.front(), kEvolutionParam)).u.angle.value;
  schedule.loopRevolutions =
      model.def(paramIndex(*sessions.front(), kRevolutionsParam)).u.slider.value;
  for (const std::int64_t frame : job.frames) {
    evolutionAt(schedule, frame);  // refuses a speed that overflows before anything is written
  }
  job.schedule = schedule;

  Progress progress(chooseProgressStyle(args.quiet), static_cast<std::int64_t>(job.frames.size()));
  NoticeOnce notice(progress);
  job.progress = &progress;
  // Passed by reference because the mutex makes NoticeOnce uncopyable. The still image's loader
  // gets the same object, so they share one record of what was shown.
  job.notice = std::ref(notice);
  refhost::Image still;
  if (inputSequence) {
    job.inputPattern = inputPattern;
    // Goes through all the input files before the first output is written, so an unreadable late
    // frame does not stop the run halfway. The images are not kept; the job gets the pattern.
    for (const std::int64_t frame : job.frames) {
      checkImageReadable(inputPattern->path(frame));
    }
  } else if (inputPattern) {
    // A still is loaded once and used through the pointer for every frame, so a sequence made from
    // it does not read the file again.
    still = loadImage(args.input, std::ref(notice));
    job.still = &still;
  } else {
    still = refhost::makeSampleLayer(sampleSize.width, sampleSize.height);
    job.still = &still;
  }
  // Comes after the checks and the loading, right before the part that writes files.
  installInterruptHandler();
  runRenderJob(job, sessions);
  return kExitOk;
}

}  // namespace

Command addRenderCommand(CLI::App &parent) {
  // Filled by the parser and read by the action afterwards, so the action's copy of the pointer
  // keeps it alive.
  auto args = std::make_shared<RenderArgs>();
  CLI::App *app = parent.add_subcommand(
      "render", "Render a PNG, a PNG sequence or the built-in sample into PNG files");
  app->add_option("INPUT", args->input,
                  "Input PNG or sequence pattern (in.####.png, in.%04d.png); "
                  "the built-in sample when left out");
  app->add_option("-o,--output", args->output,
                  "Output PNG, or a pattern with a frame field for a sequence")
      ->required()
      ->type_name("OUTPUT");
  addControlOptions(*app, args->controls, true);
  const std::string sequence = "Sequences";
  app->add_option("--frames", args->frames, "Frame numbers to render: FIRST-LAST or one frame")
      ->type_name("A-B")
      ->group(sequence);
  app->add_option("--evolution-speed", args->evolutionSpeed,
                  "Evolution degrees added per frame number (frame f gets --evolution + f * speed)")
      ->type_name("DEG")
      ->group(sequence);
  app->add_option("--loop", args->loop,
                  "Loop over N frames: Cycle Evolution on, the cycle spread over N frames so frame "
                  "N equals frame 0")
      ->type_name("N")
      ->group(sequence);
  app->add_option("--shard", args->shard,
                  "Render only positions I, I+N, I+2N, ... of the frame range (counted from 1)")
      ->type_name("I/N")
      ->group(sequence);
  app->add_option("--threads", args->threads, "Cores to use (default: all)")->type_name("N");
  app->add_option("--resolution", args->resolution, "Proxy render at 1/2, 1/3 or 1/4 size")
      ->type_name("1/N");
  app->add_option("--sample-size", args->sampleSize,
                  "Size of the built-in sample (default 640x360)")
      ->type_name("WxH");
  app->add_flag("-q,--quiet", args->quiet, "No progress or notices on standard error");
  app->add_flag("--force", args->force, "Allow the output to overwrite the input file");
  addModuleOption(*app, args->modulePath);
  app->footer(exitCodeHelp());
  return {app, [args] { return runRender(*args); }};
}

}  // namespace fwtool
