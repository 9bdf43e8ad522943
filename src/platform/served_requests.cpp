// The transport between a web server and a program that answers its requests: CGI (one request,
// the environment and standard output) or FastCGI through libfcgi, whose protocol code is used as
// it is but for the answer's bytes: libfcgi's stream sends a record for every 8 KB it holds, a
// write each, and a result page is 170 KB, so they go out in records of up to 64 KB written
// here (the record header is in fastcgi.h, libfcgi's).
#include <fastcgi.h>
#include <fcgiapp.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// The answer's bytes as FCGI_STDOUT records written straight to the request's connection, each
// as one write of its header and up to kRecordContent bytes. libfcgi's own stream, untouched,
// ends the answer with the empty record when the request finishes. The diagnostics that the
// error stream holds go out before each record, so that a server has logged a request's reasons
// before it passes on the answer that they explain.
class StdoutRecords {
 public:
  explicit StdoutRecords(const FCGX_Request& request)
      : fd_(request.ipcFd),
        requestId_(request.requestId),
        errors_(request.err),
        record_(new char[kRecordSize]) {}
  StdoutRecords(const StdoutRecords&) = delete;
  StdoutRecords& operator=(const StdoutRecords&) = delete;

  void Add(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t taken = std::min(bytes.size(), kRecordContent - held_);
      std::memcpy(record_.get() + sizeof(FCGI_Header) + held_, bytes.data(), taken);
      held_ += taken;
      bytes.remove_prefix(taken);
      if (held_ == kRecordContent) Flush();
    }
  }

  // Sends what is held as one record.
  void Flush() {
    if (held_ == 0) return;
    (void)FCGX_FFlush(errors_);
    const FCGI_Header header = {FCGI_VERSION_1,
                                FCGI_STDOUT,
                                static_cast<unsigned char>(requestId_ >> 8),
                                static_cast<unsigned char>(requestId_ & 0xFF),
                                static_cast<unsigned char>(held_ >> 8),
                                static_cast<unsigned char>(held_ & 0xFF),
                                0,
                                0};
    std::memcpy(record_.get(), &header, sizeof header);
    WriteAll(record_.get(), sizeof header + held_);
    held_ = 0;
  }

 private:
  // The most content a record holds, a multiple of eight so that it needs no padding.
  static constexpr std::size_t kRecordContent = 65528;
  static_assert(kRecordContent <= FCGI_MAX_LENGTH && kRecordContent % 8 == 0);
  static constexpr std::size_t kRecordSize = sizeof(FCGI_Header) + kRecordContent;

  // A client that hung up fails the write: the rest of the answer goes unheard, as through
  // libfcgi's stream.
  void WriteAll(const char* bytes, std::size_t size) {
    while (size > 0 && !failed_) {
      const ssize_t written = ::write(fd_, bytes, size);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failed_ = true;
        return;
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
  }

  int fd_;
  int requestId_;
  FCGX_Stream* errors_;
  std::unique_ptr<char[]> record_;  // the header's room, then the content held
  std::size_t held_ = 0;
  bool failed_ = false;
};

// The request's diagnostics go to its error stream, which ends with the request.
void AnswerFastCgiRequest(const RequestAnswer& answer, FCGX_Request& request) {
  FCGX_ParamArray variables = request.envp;
  StdoutRecords records(request);
  (void)answer([variables](const char* name) { return FCGX_GetParam(name, variables); },
               [&records](std::string_view bytes) { records.Add(bytes); }, StreamSink(request.err));
  records.Flush();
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
