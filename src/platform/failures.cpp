// The records of failed file operations, and standard error as the sink of diagnostic lines.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/folder_names.h"
#include "platform/platform.h"

namespace platform {

PathFailure FailureOf(std::string_view localPath, const std::string& hostPath) {
  // errno first: building the strings below may allocate and change it.
  return FailureOf(localPath, hostPath, errno != 0 ? errno : EIO);
}

PathFailure FailureOf(std::string_view localPath, const std::string& hostPath, int error) {
  return PathFailure{std::string(localPath), hostPath, error};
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

ByteSink StandardError() {
  return [](std::string_view text) {
    std::size_t done = 0;
    // One write for the whole line, so that lines of processes sharing a log do not interleave.
    while (done < text.size()) {
      ssize_t n = ::write(2, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  };
}

}  // namespace platform
