// The module file: its property list, its exports, and that loading it runs
// none of its code.
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/fxres.h"
#include "refhost/module_file.h"
#include "refhost/property_list.h"
#include "validator/check_list.h"
#include "validator/host_driver.h"

// POSIX leaves this declaration to the program. It points to an array of strings that ends with a
// null pointer.
extern char **environ;

namespace fwvalidate {
namespace {

namespace res = fx::fxres;

// Works from the file's path without a load: checkNoCodeAtLoad calls it first and then insists
// that the module is not mapped yet. An empty error text means success.
refhost::PropertyList readProperties(const CheckContext &context) {
  refhost::PropertyList list;
  const std::string error = refhost::readModuleProperties(context.modulePath, list);
  if (!error.empty()) fail("the property list cannot be read: " + error);
  return list;
}

void checkProperties(const CheckContext &context) {
  const refhost::PropertyList list = readProperties(context);
  // The order is part of the check: property i of the file must carry keys[i].
  const std::array<const char *, 12> keys = {res::kKeyKind,
                                             res::kKeyName,
                                             res::kKeyCategory,
                                             res::kKeyEntry64,
                                             res::kKeyInterfaceVersion,
                                             res::kKeyStandardVersion,
                                             res::kKeyEffectVersion,
                                             res::kKeyInfoFlags,
                                             res::kKeyGlobalFlags,
                                             res::kKeyGlobalFlags2,
                                             res::kKeyMatchName,
                                             res::kKeyReservedFlags};
  // Settled before the loop, which indexes the file's list by key number and would run past the
  // end of a shorter one.
  if (list.properties.size() != keys.size()) {
    fail("the list holds " + std::to_string(list.properties.size()) + " properties, expected " +
         std::to_string(keys.size()));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const refhost::Property &p = list.properties[i];
    // Keys are taken as exactly four bytes and no terminator is relied on, hence the explicit
    // length here and the memcmp below.
    const std::string key(p.key.data(), 4);
    if (std::memcmp(p.key.data(), keys[i], 4) != 0) {
      fail("property " + std::to_string(i + 1) + " is '" + key + "', expected '" +
           std::string(keys[i], 4) + "'");
    }
    if (std::memcmp(p.vendor.data(), res::kVendor, 4) != 0) {
      fail("property '" + key + "' has vendor '" + std::string(p.vendor.data(), 4) + "'");
    }
    if (p.id != 0) fail("property '" + key + "' has id " + std::to_string(p.id) + ", expected 0");
  }
  if (list.kind != std::string(res::kKindEffect, 4)) fail("kind is '" + list.kind + "', not EFCT");
  // Judged by what displayText yields and not by length, so a name that holds bytes but shows
  // nothing fails too.
  if (refhost::displayText(list.name).empty()) fail("the display name shows no text");
  if (refhost::displayText(list.category).empty()) fail("the category shows no text");
  if (list.entryPoint.empty()) fail("the entry point property is empty");
  if (list.matchName.empty()) fail("the match name is empty");
}

// Sets two readings of the file against each other, its dynamic symbols and its property list.
// There must be one defined symbol, it must bear the entry point's name, and it must be a global
// function.
void checkSingleExport(const CheckContext &context) {
  const refhost::PropertyList list = readProperties(context);
  std::vector<refhost::DynamicSymbol> symbols;
  const std::string error = refhost::readDefinedDynamicSymbols(context.modulePath, symbols);
  if (!error.empty()) fail("the dynamic symbols cannot be read: " + error);
  std::string names;
  // Joined for the message, so surplus exports are named and not just counted.
  for (const auto &s : symbols) names += (names.empty() ? "" : ", ") + s.name;
  if (symbols.size() != 1) {
    fail(std::to_string(symbols.size()) + " defined dynamic symbols (" + names +
         "), expected only '" + list.entryPoint + "'");
  }
  // front() needs a list that is not empty, which the count test above has settled.
  const refhost::DynamicSymbol &only = symbols.front();
  if (only.name != list.entryPoint) {
    fail("the only export is '" + only.name + "' but the property list names '" + list.entryPoint +
         "'");
  }
  // ELF gives weak symbols a binding of their own, STB_WEAK, so a weak entry point fails here as
  // well.
  if (only.type != STT_FUNC || only.binding != STB_GLOBAL) {
    fail("'" + only.name + "' is not a global function symbol");
  }
}

// What a load can change in the process, compared before and after.
struct ProcessTrace {
  // Number and target together, as in "1->/dev/null", so a descriptor that now leads elsewhere
  // shows as a change.
  std::vector<std::string> fds;
  int threads = 0;
  std::vector<std::string> environment;
  std::string cwd;
  // Signal number and handler address, as in "11:0" for a signal left at its default action on
  // Linux.
  std::vector<std::string> handlers;  // signal dispositions
};

// Names starting with a dot are skipped, which drops "." and "..". A directory that cannot be
// opened gives an empty list and no error.
std::vector<std::string> directoryEntries(const char *path) {
  std::vector<std::string> names;
  DIR *dir = opendir(path);
  if (dir == nullptr) return names;
  while (const dirent *entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

ProcessTrace traceProcess() {
  ProcessTrace trace;
  for (const std::string &fd : directoryEntries("/proc/self/fd")) {
    char target[PATH_MAX] = {};
    const std::string link = "/proc/self/fd/" + fd;
    // readlink writes no terminator and returns the length, or -1 on failure, so the text is cut
    // to n and failed links are left out.
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    // The directory listing's own descriptor is gone by now.
    if (n > 0) trace.fds.push_back(fd + "->" + std::string(target, static_cast<std::size_t>(n)));
  }
  // Linux lists one entry here for each thread of the process.
  trace.threads = static_cast<int>(directoryEntries("/proc/self/task").size());
  for (char **e = environ; e != nullptr && *e != nullptr; ++e) trace.environment.emplace_back(*e);
  char cwd[PATH_MAX] = {};
  if (getcwd(cwd, sizeof(cwd)) != nullptr) trace.cwd = cwd;
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action = {};
    // With a null new action, sigaction only reports the current one. Signals it refuses to report
    // are skipped.
    if (sigaction(sig, nullptr, &action) != 0) continue;
    // On Linux sa_handler and sa_sigaction share their storage, so a handler installed in either
    // form yields its address.
    const auto address = reinterpret_cast<std::uintptr_t>(action.sa_handler);
    trace.handlers.push_back(std::to_string(sig) + ":" + std::to_string(address));
  }
  return trace;
}

bool mapped(const std::string &realPath) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // The mapped file's path stands at the end of a line, so the line's end is compared. The
    // caller must pass the resolved path, as the kernel lists it; the length test keeps the
    // subtraction from wrapping below zero.
    if (line.size() >= realPath.size() &&
        line.compare(line.size() - realPath.size(), realPath.size(), realPath) == 0) {
      return true;
    }
  }
  return false;
}

// Everything the load wrote to standard output and error goes to a pipe.
class CapturedOutput {
 public:
  CapturedOutput() {
    // Nothing reads the pipe until finish, so a blocking write would hang once the pipe is full;
    // with O_NONBLOCK it fails instead.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fail("cannot create a pipe");
    // Text still buffered from earlier must go out by the old descriptors first, or it would count
    // as output of the load.
    std::fflush(nullptr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    dup2(fds_[1], 1);
    dup2(fds_[1], 2);
  }
  // Puts standard output and error back if the scope is left before finish; after finish it has
  // nothing to do.
  ~CapturedOutput() { restore(); }
  // A copy would hold the same descriptor numbers and close them a second time.
  CapturedOutput(const CapturedOutput &) = delete;
  CapturedOutput &operator=(const CapturedOutput &) = delete;

  std::string finish() {
    // The order matters: flush while 1 and 2 still lead to the pipe, so buffered text reaches it,
    // then restore them, then read what has gathered.
    std::fflush(nullptr);
    restore();
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(fds_[0], buffer, sizeof(buffer))) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  void restore() {
    // savedOut_ also marks that the redirection is active, so a second call does nothing.
    if (savedOut_ >= 0) {
      dup2(savedOut_, 1);
      dup2(savedErr_, 2);
      close(savedOut_);
      close(savedErr_);
      close(fds_[1]);
      savedOut_ = savedErr_ = -1;
    }
  }
  int fds_[2] = {-1, -1};
  int savedOut_ = -1;
  int savedErr_ = -1;
};

// Traces the process, loads and unloads the library, traces again and demands that the two match.
// Initialisers run by dlopen and finalisers run by dlclose both fall between the traces.
void checkNoCodeAtLoad(const CheckContext &context) {
  readProperties(context);  // a file that is no module is reported as such
  char resolved[PATH_MAX] = {};
  if (realpath(context.modulePath.c_str(), resolved) == nullptr) fail("cannot resolve the path");
  const std::string realPath = resolved;
  // dlopen on a library already loaded only raises its reference count and runs no initialisers,
  // so the comparison would show nothing.
  if (mapped(realPath)) fail("the module is mapped before the check loads it");

  // Results are collected inside the block and judged after it, when standard output and error are
  // back in place.
  std::string written;
  ProcessTrace before;
  ProcessTrace after;
  std::string loadError;
  bool unloaded = false;
  {
    CapturedOutput capture;
    // Taken once the capture is set up, and the second trace before it ends, so the pipe and the
    // redirected descriptors appear in both.
    before = traceProcess();
    // RTLD_NOW resolves function references at once, so a symbol that cannot be found is reported
    // here as a load error.
    void *library = dlopen(realPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char *reason = dlerror();
      loadError = reason != nullptr ? reason : "unknown reason";
    } else {
      dlclose(library);
      unloaded = !mapped(realPath);
    }
    after = traceProcess();
    written = capture.finish();
  }
  // Judged first, because after a failed load unloaded is still false and would give a misleading
  // message.
  if (!loadError.empty()) fail("the module cannot be loaded: " + loadError);
  if (!written.empty()) {
    fail("loading wrote " + std::to_string(written.size()) + " bytes of output: \"" +
         written.substr(0, 60) + "\"");
  }
  if (!unloaded) fail("the library stays mapped after it is unloaded");
  if (after.fds != before.fds) fail("loading and unloading changed the open file descriptors");
  if (after.threads != before.threads) {
    fail("loading and unloading left " + std::to_string(after.threads - before.threads) +
         " more thread(s)");
  }
  if (after.environment != before.environment) fail("loading changed the environment");
  if (after.cwd != before.cwd) fail("loading changed the working directory");
  if (after.handlers != before.handlers) fail("loading changed a signal handler");
}

void checkVersionAgrees(const CheckContext &context) {
  auto module = loadModule(context);
  const refhost::PropertyList &list = module->properties();
  refhost::Session session(*module, sessionOptions());
  // The session compares the version Startup reports with the list's.
  expectOk(session.startup(), "Startup");
  // Leaves the flags the reply sets and the property lacks: reply 0x6 against declared 0x2 gives
  // 0x4. A declared flag the reply does not set is accepted.
  const std::uint32_t extra = session.reply().flags & ~list.globalFlags;
  if (extra != 0) {
    fail("a successful Startup set reply flags " + hex(extra) +
         " that the global flags property does not declare");
  }
}

}  // namespace

// The checks go from reading the file, through loading it, to running Startup.
void addFileChecks(std::vector<Check> &checks) {
  checks.push_back({"file.properties", &checkProperties, 1});
  checks.push_back({"file.single-export", &checkSingleExport, 1});
  checks.push_back({"file.no-code-at-load", &checkNoCodeAtLoad, 1});
  checks.push_back({"file.version-agrees", &checkVersionAgrees, 1});
}

}  // namespace fwvalidate
