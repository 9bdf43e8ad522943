// Bounds on costly work: how much memory it may map, and how many processes may do it at once.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/address_sanitizer.h"
#include "platform/platform.h"

#if defined(LISTORA_ASAN)
// An allocation that a MemoryBound refuses ends the sanitizer's process unless it may give null
// as malloc does: a sanitized program must meet the bound as the program itself does.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace platform {
namespace {

// The address space the process has mapped now, in bytes; 0 when the system does not say.
std::uint64_t MappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "re");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const bool read = std::fscanf(statm, "%llu", &pages) == 1;
  std::fclose(statm);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  return read && pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

}  // namespace

MemoryBound::MemoryBound(std::uint64_t bytes) {
  struct rlimit limit;
  const std::uint64_t mapped = MappedBytes();
  if (mapped == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
  previous_ = limit.rlim_cur;
  const std::uint64_t wanted = mapped + bytes;
  // A lower bound set by someone else stays (a hard one is never above the soft one).
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= wanted) return;
  limit.rlim_cur = wanted;
  set_ = ::setrlimit(RLIMIT_AS, &limit) == 0;
}

MemoryBound::~MemoryBound() {
  struct rlimit limit;
  if (!set_ || ::getrlimit(RLIMIT_AS, &limit) != 0) return;
  limit.rlim_cur = previous_;
  (void)::setrlimit(RLIMIT_AS, &limit);
}

SharedPlace SharedPlace::TakeFree(std::string_view kind, unsigned count) {
  SharedPlace place;
  for (unsigned number = 0; number < count; ++number) {
    const std::string name = std::string(kind) + '/' + std::to_string(number);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a NUL byte and is as long as the address length says.
    if (name.size() + 1 > sizeof address.sun_path) return place;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return place;
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
      place.fd_ = fd;
      return place;
    }
    ::close(fd);
  }
  return place;
}

SharedPlace& SharedPlace::operator=(SharedPlace&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

SharedPlace::~SharedPlace() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
