#include "download/request_handoff.h"

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "shared/console/console.h"

namespace download {

Handoff RequestHandoff(const Handoff& processHandoff, const cgi::RequestLookup& lookup,
                       const platform::ByteSink& errors) {
  const char* asked = lookup("LISTORA_HANDOFF");
  const char* own = platform::GetEnvironment("LISTORA_HANDOFF");
  // A CGI request's variables are the process's environment: its value was read at start-up.
  if (asked == nullptr || (own != nullptr && std::strcmp(asked, own) == 0)) return processHandoff;
  Handoff handoff;
  if (!ParseHandoff(asked, handoff)) {
    console::Diagnose(errors, std::string("the request's LISTORA_HANDOFF=") + asked +
                                  " is none of X-Sendfile, X-Accel-Redirect:/LOCATION, stream; "
                                  "streaming");
  }
  return handoff;
}

}  // namespace download
