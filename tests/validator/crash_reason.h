// Whether a check's failure reason reports a crash by `signal`. Under a
// sanitizer the sanitizer meets the fault first: it reports and then aborts
// (signal 6) or exits with its own code, which counts as the crash too.
#pragma once

#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define FRAYWICK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define FRAYWICK_TEST_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define FRAYWICK_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FRAYWICK_TEST_TSAN 1
#endif
#endif

inline bool reportsCrash(const std::string &reason, int signal) {
  if (reason.find("crashed with signal " + std::to_string(signal) + " ") != std::string::npos) {
    return true;
  }
#ifdef FRAYWICK_TEST_SANITIZED
  return reason.find("crashed with signal 6 ") != std::string::npos ||
         reason.find("the child exited with code") != std::string::npos;
#else
  return false;
#endif
}
