// Where diagnostics go while a FastCGI request is answered. A process that a FastCGI server
// started may have its standard error on /dev/null (spawn-fcgi puts it there); the request's own
// error stream reaches the web server, which writes it to its error log.
#pragma once

#include "platform/platform.h"

namespace platform {

// For as long as one lives, WriteDiagnostic sends each line, whole, to `sink` instead of
// standard error.
class DiagnosticsToRequest {
 public:
  explicit DiagnosticsToRequest(const ByteSink& sink);
  ~DiagnosticsToRequest();
  DiagnosticsToRequest(const DiagnosticsToRequest&) = delete;
  DiagnosticsToRequest& operator=(const DiagnosticsToRequest&) = delete;
};

}  // namespace platform
