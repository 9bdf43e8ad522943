// The record of the last failed file operation and the diagnostic stream that reports it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/folder_names.h"
#include "platform/platform.h"
#include "platform/request_diagnostics.h"

namespace platform {
namespace {

// Process-wide: a failure is recorded where it happens and reported by whoever prints the message
// it causes, layers further up.
PathFailure lastFailure;

// The error stream of the FastCGI request being answered, if any.
const ByteSink* requestDiagnostics = nullptr;

}  // namespace

DiagnosticsToRequest::DiagnosticsToRequest(const ByteSink& sink) { requestDiagnostics = &sink; }

DiagnosticsToRequest::~DiagnosticsToRequest() { requestDiagnostics = nullptr; }

void NoteFailure(std::string_view localPath, const std::string& hostPath) {
  // errno first: building the strings below may allocate and change it.
  NoteFailure(localPath, hostPath, errno != 0 ? errno : EIO);
}

void NoteFailure(std::string_view localPath, const std::string& hostPath, int error) {
  lastFailure.localPath.assign(localPath);
  lastFailure.hostPath = hostPath;
  lastFailure.error = error;
}

const PathFailure& LastPathFailure() { return lastFailure; }

void ClearPathFailure() {
  lastFailure.localPath.clear();
  lastFailure.hostPath.clear();
  lastFailure.error = 0;
}

std::string DescribePathFailure(const PathFailure& failure) {
  std::string text = failure.hostPath + ": " + std::strerror(failure.error);
  const char drive = UnmappedDrive(failure.localPath);
  if (drive != '\0') {
    text += std::string("; drive ") + drive + ": is not in LISTORA_DRIVES, so it was taken from " +
            "the root directory (map it with LISTORA_DRIVES='" + drive + "=/host/folder')";
  }
  return text;
}

void WriteDiagnostic(std::string_view line) {
  std::string text(line);
  text += '\n';
  if (requestDiagnostics != nullptr) {
    (*requestDiagnostics)(text);
    return;
  }
  std::size_t done = 0;
  // One write for the whole line, so that lines of processes sharing a log do not interleave.
  while (done < text.size()) {
    ssize_t n = ::write(2, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
