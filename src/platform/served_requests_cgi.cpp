// The transport of a build without libfcgi (the cross builds, which make only the generator and
// the search program): every process is a CGI program, answering the one request of its
// environment on standard output.
#include "platform/served_answer.h"

namespace platform {

bool StartedByFastCgiServer() { return false; }

int ServeRequests(const RequestAnswer& answer) { return AnswerCgiRequest(answer); }

}  // namespace platform
