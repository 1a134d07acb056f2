// Runs the built fraywick executable as a user would, in a scratch folder,
// and reads back what it wrote.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "refhost/image.h"

namespace tooltest {

struct ToolRun {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;
  std::string err;
};

// A fresh folder under the system temp folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }
  // Every file name in the folder (not recursive).
  std::set<std::string> names() const;

 private:
  std::filesystem::path path_;
};

// Runs FRAYWICK_TOOL_PATH with `args` in `dir`, stdin closed.
ToolRun runTool(const std::vector<std::string> &args, const std::filesystem::path &dir);

// Starts it without waiting; stdout and stderr go to the given files.
pid_t startTool(const std::vector<std::string> &args, const std::filesystem::path &dir,
                const std::string &outFile, const std::string &errFile);
int waitTool(pid_t pid);

// Reads a PNG; fails the current test (and returns an empty image) if it cannot.
refhost::Image readImage(const std::string &path);
void writeImage(const std::string &path, const refhost::Image &image);
// An opaque 8-bit RGB file (no alpha channel) of one grey level.
void writeRgbPng(const std::string &path, int width, int height, std::uint8_t level);

}  // namespace tooltest
