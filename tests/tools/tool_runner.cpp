/*
 * Starts the tool as a separate process and moves images between PNG files and memory for the
 * tests. runTool joins the steps: startTool forks and redirects the streams to files, waitTool
 * turns the process status into one number, and the captured text is then read and the files
 * deleted. Reading has to follow the wait, or the text could be cut short. A test that must act
 * while the tool runs calls startTool and waitTool itself.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "refhost/png_io.h"

namespace tooltest {

namespace fs = std::filesystem;

// The process id keeps test programs running side by side apart, and the counter separates several
// folders within one test.
ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
  path_ = fs::temp_directory_path() /
          ("fraywick_tool_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           (info != nullptr ? info->name() : "x"));
  // A process id can be reused, so a folder left by an earlier run that died is emptied first.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code reports a failed removal without throwing, which in a
  // destructor would end the program.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::set<std::string> ScratchDir::names() const {
  std::set<std::string> out;
  for (const auto &entry : fs::directory_iterator(path_)) {
    out.insert(entry.path().filename().string());
  }
  return out;
}

pid_t startTool(const std::vector<std::string> &args, const fs::path &dir,
                const std::string &outFile, const std::string &errFile) {
  std::vector<std::string> argvText = {FRAYWICK_TOOL_PATH};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers refer to the strings in argvText, so that list must be complete before this loop
  // and stay alive until execv.
  for (std::string &a : argvText) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = ::open("/dev/null", O_RDONLY);
    // Both files are opened before chdir, so relative names refer to the caller's folder and not
    // the scratch folder.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Follows the shell convention: a process ended by signal 11 gives 139. The value -1 means the
// status couldn't be obtained.
int waitTool(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

namespace {

// A file that can't be opened yields an empty string, not an error.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ToolRun runTool(const std::vector<std::string> &args, const fs::path &dir) {
  // The captured output lives beside the scratch folder, so that tests can
  // check the folder holds nothing but what the tool wrote.
  const std::string base = dir.string() + ".run" + std::to_string(::getpid());
  const std::string outFile = base + ".out";
  const std::string errFile = base + ".err";
  ToolRun run;
  const pid_t pid = startTool(args, dir, outFile, errFile);
  // A failed fork gives -1, which must not reach waitpid, where it would mean any child.
  run.exitCode = pid > 0 ? waitTool(pid) : -1;
  run.out = slurp(outFile);
  run.err = slurp(errFile);
  std::remove(outFile.c_str());
  std::remove(errFile.c_str());
  return run;
}

refhost::Image readImage(const std::string &path) {
  const refhost::PngReadResult read = refhost::readPng(path);
  // A fatal assertion needs a void function, so this records the failure and the empty image is
  // returned by hand.
  EXPECT_TRUE(read.ok) << read.error;
  if (!read.ok) {
    return refhost::Image();
  }
  refhost::Image image(read.image.width, read.image.height);
  // The decoded pixels are packed without gaps, while each destination row is found through
  // row(y), so the two may differ in row spacing.
  for (std::int32_t y = 0; y < image.height(); ++y) {
    std::memcpy(image.row(y),
                read.image.pixels.data() + static_cast<std::size_t>(y) * image.width(),
                static_cast<std::size_t>(image.width()) * sizeof(fx::Pixel8));
  }
  return image;
}

void writeImage(const std::string &path, const refhost::Image &image) {
  // A fatal failure here leaves only this helper; the calling test carries on.
  ASSERT_EQ(refhost::writePng(path, image.width(), image.height(), image.row(0), image.rowBytes()),
            "");
}

void writeRgbPng(const std::string &path, int width, int height, std::uint8_t level) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Three bytes per pixel, all at the same level, make a uniform grey. The row stride of 0 in the
  // call below tells libpng that the rows are packed.
  const std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 3, level);
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0)
      << image.message;
}

}  // namespace tooltest
