// The C callbacks behind the HostRequest slots, the HostUtils table and the
// suite service. They find their session through the thread's current
// session, set while that session dispatches a command.
#pragma once

#include <cstddef>

#include "refhost/session.h"

namespace refhost {

// Fills the session's request, utils and suite tables with the services.
void installServices(Session::State &state);

// Makes `state` the current session of this thread for its lifetime.
class CurrentSessionScope {
 public:
  explicit CurrentSessionScope(Session::State &state);
  ~CurrentSessionScope();
  CurrentSessionScope(const CurrentSessionScope &) = delete;
  CurrentSessionScope &operator=(const CurrentSessionScope &) = delete;

 private:
  Session::State *previous_;
};

// Reply messages of live sessions, so the text services can bound what they
// write into one whichever thread calls them.
void registerReplyMessage(char *message);
void unregisterReplyMessage(char *message);
// Bytes the text services may write at `dst`: up to the end of a registered
// message, unbounded elsewhere.
std::size_t textCapacityAt(const char *dst);

// Frees every handle still live.
void releaseAllHandles(Session::State &state);

}  // namespace refhost
