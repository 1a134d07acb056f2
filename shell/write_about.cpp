#include "shell/write_about.h"

#include <cstdint>

#include "host/services.h"
#include "shell/global_data.h"
#include "shell/string_id.h"

namespace fraywick {
namespace {

// The version the about text shows, as major.minor.
constexpr std::int32_t kAboutMajor = 1;
constexpr std::int32_t kAboutMinor = 0;

}  // namespace

fx::Err writeAbout(fx::HostRequest *request, fx::HostReply *reply) {
  const GlobalData *globals = globalDataOf(request->globalData);
  if (globals == nullptr) return fx::kErrNone;
  const char *format =
      request->getString(globals->stringTable, stringIndex(StringId::AboutText), 0, 0);
  // A null format would reach the host's printf-style formatter; a host that
  // holds no text for entry 0 simply gets no about text.
  if (format == nullptr) return fx::kErrNone;
  request->utils->formatText(reply->message, format, kAboutMajor, kAboutMinor);
  return fx::kErrNone;
}

}  // namespace fraywick
