// The clock, console handles, environment, the program's own path and the character locale.
#include <locale.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "platform/local_time.h"

namespace platform {

LocalDateTime CurrentDateTime() { return LocalDateTimeAt(std::time(nullptr)); }

// The year bounds keep tm_year + 1900 within 1 to 65535, so that it fits the 16-bit field: -1899
// gives year 1 and 63635 gives 65535. A year outside them gets the same 1970 date as a failed
// conversion.
LocalDateTime LocalDateTimeAt(std::int64_t epochSeconds) {
  const auto moment = static_cast<std::time_t>(epochSeconds);
  struct tm local;
  if (localtime_r(&moment, &local) == nullptr || local.tm_year < -1899 || local.tm_year > 63635) {
    return LocalDateTime{1970, 1, 1, 0, 0, 0};
  }
  return LocalDateTime{static_cast<std::uint16_t>(local.tm_year + 1900),
                       static_cast<std::uint16_t>(local.tm_mon + 1),
                       static_cast<std::uint16_t>(local.tm_mday),
                       static_cast<std::uint16_t>(local.tm_hour),
                       static_cast<std::uint16_t>(local.tm_min),
                       static_cast<std::uint16_t>(local.tm_sec)};
}

std::int64_t CurrentEpochSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

struct tm BrokenDownTime(const LocalDateTime& local) {
  struct tm when = {};
  when.tm_year = local.year - 1900;
  when.tm_mon = local.month - 1;
  when.tm_mday = local.day;
  when.tm_hour = local.hours;
  when.tm_min = local.minutes;
  when.tm_sec = local.seconds;
  // A negative value has mktime work out from the zone rules whether daylight saving time applies;
  // 0 would declare standard time even for a summer date.
  when.tm_isdst = -1;
  return when;
}

int UtcOffsetMinutes(const LocalDateTime& local) {
  struct tm when = BrokenDownTime(local);
  if (std::mktime(&when) == static_cast<std::time_t>(-1)) return 0;
  // mktime has filled in tm_gmtoff, in seconds east of UTC: 7200 gives 120, and -12600 gives -210.
  return static_cast<int>(when.tm_gmtoff / 60);
}

int WriteConsole(int handle, const char* text, std::size_t length) {
  // Handle 0 is the operator's terminal; a batch job without one keeps these lines in its log.
  int fd = handle;
  if (handle == 0 && !::isatty(0)) fd = 1;
  std::size_t done = 0;
  // A write may take only part of the text, so the loop goes on from the first byte not yet
  // written; one interrupted by a signal is tried again.
  while (done < length) {
    ssize_t n = ::write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // The fallback to 1 keeps a write that took no bytes from returning 0, which callers read as
    // success.
    if (n <= 0) return errno != 0 ? errno : 1;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

const char* GetEnvironment(const char* name) { return std::getenv(name); }

std::string ProgramPath(const char* argv0) {
  char buffer[PATH_MAX];
  // readlink adds no terminating NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

// Passes no fallback to ProgramPath, so the name is empty when the link cannot be read.
std::string ProgramName() {
  const std::string path = ProgramPath(nullptr);
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::int64_t ProcessId() { return static_cast<std::int64_t>(::getpid()); }

std::uint64_t OpenFileLimit() {
  struct rlimit limit;
  // An unlimited setting also gives 1024, so callers get a finite number. The limit used is the
  // soft one, which the system enforces.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

unsigned UsableCores() {
  cpu_set_t cores;
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&cores));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::uint64_t RaiseOpenFileLimit() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);  // refused, the old limit stands
  }
  return OpenFileLimit();
}

bool ReadSystemRandom(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    // getrandom may return fewer bytes than asked for, hence the loop. With flags 0 it waits until
    // the system's source has been seeded.
    ssize_t n = ::getrandom(static_cast<char*>(buffer) + done, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

Utf8Locale::Utf8Locale() {
  // With no base locale, the categories outside the mask come from the plain C locale, so those
  // too apply to the thread while the object lives.
  locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  utf8_ = utf8;
  previous_ = ::uselocale(utf8);
}

// Must run on the thread that made the object, since uselocale acts on the calling thread. The
// earlier locale goes back first, because a locale still in use must not be freed.
Utf8Locale::~Utf8Locale() {
  if (utf8_ == nullptr) return;
  ::uselocale(static_cast<locale_t>(previous_));
  ::freelocale(static_cast<locale_t>(utf8_));
}

}  // namespace platform
