#include "tools/interrupt.h"

#include <atomic>
#include <csignal>

namespace fwtool {
namespace {

// Written by the signal handler: a lock-free atomic is async-signal-safe.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) {
  gInterrupted.store(true);
}

}  // namespace

void installInterruptHandler() {
  struct sigaction action = {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // A second Ctrl-C takes the default action; system calls resume after the first.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool interruptRequested() {
  return gInterrupted.load();
}

}  // namespace fwtool
