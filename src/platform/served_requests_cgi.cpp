// The transport of a build without libfcgi (the cross builds, which make only the generator and
// the search program): every process is a CGI program, answering the one request of its
// environment on standard output.
#include "platform/platform.h"

namespace platform {

bool StartedByFastCgiServer() { return false; }

int ServeRequests(const RequestAnswer& answer) {
  File standardOutput = StandardOutput();
  return answer(GetEnvironment, FileSink(standardOutput));
}

}  // namespace platform
