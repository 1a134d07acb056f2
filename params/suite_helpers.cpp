#include "params/suite_helpers.h"

#include "host/flags.h"
#include "host/services.h"

namespace fraywick {
namespace {

// The text is the format and takes no argument; the host bounds what it
// writes into the message.
fx::Err failWith(const fx::HostRequest *request, fx::HostReply *reply, const char *text,
                 const char *fallback) {
  reply->flags |= fx::kReplyFlagShowMessage;
  request->utils->formatText(reply->message, text != nullptr ? text : fallback);
  return fx::kErrSuite;
}

}  // namespace

fx::Err obtainSuite(const fx::HostRequest *request, fx::HostReply *reply, const char *name,
                    std::int32_t version, const char *failureText, const void **suite) {
  if (request->suites == nullptr) {
    return failWith(request, reply, failureText, kAcquireFallbackText);
  }
  request->suites->acquireSuite(name, version, suite);  // success shows in *suite alone
  if (*suite != nullptr) return fx::kErrNone;
  return failWith(request, reply, failureText, kAcquireFallbackText);
}

fx::Err returnSuite(const fx::HostRequest *request, fx::HostReply *reply, const char *name,
                    std::int32_t version, const char *failureText) {
  if (request->suites == nullptr) {
    return failWith(request, reply, failureText, kReleaseFallbackText);
  }
  request->suites->releaseSuite(name, version);  // its code is not used
  return fx::kErrNone;
}

}  // namespace fraywick
