// The transport between a web server and a program that answers its requests: CGI (one request,
// the environment and standard output) or FastCGI through libfcgi, whose protocol code is used as
// it is.
#include <fcgiapp.h>

#include <csignal>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/served_answer.h"

namespace platform {
namespace {

ByteSink StreamSink(FCGX_Stream* stream) {
  return [stream](std::string_view bytes) {
    // A client that hung up fails the write; the answer goes on unheard and the next request
    // starts afresh on a stream of its own.
    (void)FCGX_PutStr(bytes.data(), static_cast<int>(bytes.size()), stream);
  };
}

// The request's diagnostics go to its error stream, which ends with the request.
void AnswerFastCgiRequest(const RequestAnswer& answer, FCGX_Request& request) {
  FCGX_ParamArray variables = request.envp;
  (void)answer([variables](const char* name) { return FCGX_GetParam(name, variables); },
               StreamSink(request.out), StreamSink(request.err));
}

int AnswerFastCgiRequests(const RequestAnswer& answer) {
  // A write to a connection the server closed must fail, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Nothing but an answer reaches a request's stream; standard output is nobody's.
  (void)DetachStandardOutput();
  FCGX_Request request;
  if (FCGX_InitRequest(&request, 0, 0) != 0) return EXIT_FAILURE;
  while (FCGX_Accept_r(&request) >= 0) {
    AnswerFastCgiRequest(answer, request);
    FCGX_Finish_r(&request);
  }
  return EXIT_SUCCESS;
}

}  // namespace

bool StartedByFastCgiServer() { return FCGX_Init() == 0 && !FCGX_IsCGI(); }

int ServeRequests(const RequestAnswer& answer) {
  if (!StartedByFastCgiServer()) return AnswerCgiRequest(answer);
  return AnswerFastCgiRequests(answer);
}

}  // namespace platform
