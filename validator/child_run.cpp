/*
 * Runs a check and turns what happened into a CheckOutcome, either directly or in a forked child.
 * Both ways share runAndEncode, which packs the result into a string: P for a pass, F plus the
 * reason for a failure. The child sends that string through a pipe while the parent reads until
 * end of file or the deadline, then reaps the child. How the child ended is judged before what it
 * sent, so a crash after reporting P is still a failure.
 */
#include "validator/child_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>

namespace fwvalidate {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the check and returns "P" or "F" followed by the reason.
std::string runAndEncode(const Check &check, const CheckContext &context) {
  try {
    check.run(context);
    return "P";
  } catch (const CheckFailure &failure) {
    // CheckFailure is itself a std::exception, so it has to be caught first to keep its reason
    // free of the prefix used below.
    return std::string("F") + failure.what();
  } catch (const std::exception &e) {
    return std::string("Fthe check stopped on an exception: ") + e.what();
  } catch (...) {
    return "Fthe check stopped on an unknown exception";
  }
}

// A write may take only part of the text, so it goes on from where the last one stopped. Errors
// other than EINTR end it silently; the parent then judges by what arrived.
void writeAll(int fd, const std::string &text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// sigabbrev_np leaves out the SIG prefix, so signal 11 on Linux reads: signal 11 (SIGSEGV:
// Segmentation fault). Either lookup may return null for an unknown number.
std::string signalText(int sig) {
  const char *name = sigabbrev_np(sig);
  const char *description = strsignal(sig);
  std::string text = "signal " + std::to_string(sig) + " (SIG" + (name != nullptr ? name : "?");
  if (description != nullptr) text += std::string(": ") + description;
  return text + ")";
}

}  // namespace

// Without a child there is no time limit, and a crash in the check ends this process too.
CheckOutcome runCheckInProcess(const Check &check, const CheckContext &context) {
  const Clock::time_point start = Clock::now();
  const std::string encoded = runAndEncode(check, context);
  CheckOutcome outcome;
  outcome.passed = encoded == "P";
  // Drops the P or F, which leaves an empty reason for a pass.
  outcome.reason = encoded.substr(1);
  outcome.seconds = secondsSince(start);
  return outcome;
}

CheckOutcome runCheckInChild(const Check &check, const CheckContext &context,
                             double timeoutSeconds) {
  CheckOutcome outcome;
  int fds[2] = {-1, -1};
  // Close-on-exec keeps a program started by the check from inheriting the write end and holding
  // the pipe open.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    outcome.reason = std::string("cannot create a pipe: ") + std::strerror(errno);
    return outcome;
  }
  // Buffered output would otherwise be written twice, once by each process.
  std::fflush(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    outcome.reason = std::string("cannot fork: ") + std::strerror(errno);
    return outcome;
  }
  if (pid == 0) {
    close(fds[0]);
    writeAll(fds[1], runAndEncode(check, context));
    close(fds[1]);
    std::fflush(nullptr);
    // No exit handlers: they belong to the parent's state.
    _exit(0);
  }
  // The parent has to drop its own copy of the write end, or read would never report end of file
  // after the child is gone.
  close(fds[1]);

  std::string received;
  bool timedOut = false;
  const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(timeoutSeconds));
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Waits at most one second at a time, which keeps the cast to int in range for long timeouts.
    // The loop then works out the remaining time afresh.
    const int ready = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file: the child closed its end or ended
    received.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // Must come before waitpid, which would otherwise block for as long as the child hangs.
  if (timedOut) kill(pid, SIGKILL);

  int status = 0;
  // Retried when a signal interrupts the wait, so the child is reaped and status is filled in.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.seconds = secondsSince(start);

  // Tested first because the SIGKILL sent above would otherwise be reported as a crash of the
  // module.
  if (timedOut) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.0f", timeoutSeconds);
    outcome.reason = std::string("timed out after ") + text + " s (a hang); the child was killed";
    return outcome;
  }
  if (WIFSIGNALED(status)) {
    outcome.reason = "crashed with " + signalText(WTERMSIG(status));
    return outcome;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    // A sanitizer that met a fault reports it on standard error and exits.
    outcome.reason = "the child exited with code " + std::to_string(WEXITSTATUS(status)) +
                     " before reporting (a sanitizer's report, or the module ended the process)";
    return outcome;
  }
  // A normal exit with code 0 but nothing in the pipe means no verdict arrived, so it counts as a
  // failure. It also guarantees a first character for substr below.
  if (received.empty()) {
    outcome.reason = "the child ended without a result";
    return outcome;
  }
  outcome.passed = received == "P";
  outcome.reason = received.substr(1);
  return outcome;
}

}  // namespace fwvalidate
