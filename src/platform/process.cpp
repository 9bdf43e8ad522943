// The clock, console handles, environment and the program's own path.
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"

namespace platform {

LocalDateTime CurrentDateTime() {
  std::time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  return LocalDateTime{static_cast<std::uint16_t>(local.tm_year + 1900),
                       static_cast<std::uint16_t>(local.tm_mon + 1),
                       static_cast<std::uint16_t>(local.tm_mday),
                       static_cast<std::uint16_t>(local.tm_hour),
                       static_cast<std::uint16_t>(local.tm_min),
                       static_cast<std::uint16_t>(local.tm_sec)};
}

std::int64_t CurrentEpochSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

int UtcOffsetMinutes(const LocalDateTime& local) {
  struct tm when = {};
  when.tm_year = local.year - 1900;
  when.tm_mon = local.month - 1;
  when.tm_mday = local.day;
  when.tm_hour = local.hours;
  when.tm_min = local.minutes;
  when.tm_sec = local.seconds;
  when.tm_isdst = -1;  // as the zone's rules say for that moment
  if (std::mktime(&when) == static_cast<std::time_t>(-1)) return 0;
  return static_cast<int>(when.tm_gmtoff / 60);
}

int WriteConsole(int handle, const char* text, std::size_t length) {
  // Handle 0 is the operator's terminal; a batch job without one keeps these lines in its log.
  int fd = handle;
  if (handle == 0 && !::isatty(0)) fd = 1;
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno != 0 ? errno : 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

const char* GetEnvironment(const char* name) { return std::getenv(name); }

std::string ProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

std::string ProgramName() {
  const std::string path = ProgramPath(nullptr);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t ProcessId() { return static_cast<std::int64_t>(::getpid()); }

bool ReadSystemRandom(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::getrandom(static_cast<char*>(buffer) + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace platform
