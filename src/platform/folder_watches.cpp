// Folder watches through inotify: one descriptor for all of a process's watches, read without
// waiting, so that asking costs one read when nothing changed.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// A change to any file of the folder, and the folder itself going; reads and opens are no change.
constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string FolderOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace

FolderWatches::~FolderWatches() {
  if (fd_ >= 0) ::close(fd_);
}

int FolderWatches::Watch(FolderNames& names, std::string_view localFilePath) {
  if (fd_ < 0) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return -1;
  const std::string folder = FolderOf(ResolvePath(names, localFilePath));
  const int watch = ::inotify_add_watch(fd_, folder.c_str(), kChanges | IN_ONLYDIR);
  if (watch >= 0) ++uses_[watch];
  return watch;
}

void FolderWatches::Forget(int watch) {
  auto found = uses_.find(watch);
  if (found == uses_.end() || --found->second > 0) return;
  uses_.erase(found);
  ::inotify_rm_watch(fd_, watch);  // fails harmlessly for a folder that is gone
}

bool FolderWatches::CollectChanges(std::vector<int>& changed) {
  if (fd_ < 0) return true;
  alignas(inotify_event) char events[16 * 1024];
  for (;;) {
    const ssize_t length = ::read(fd_, events, sizeof events);
    if (length < 0 && errno == EINTR) continue;
    if (length < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    for (ssize_t at = 0; at < length;) {
      inotify_event event;
      std::memcpy(&event, events + at, sizeof event);
      if (event.mask & IN_Q_OVERFLOW) return false;
      if (event.wd >= 0) changed.push_back(event.wd);
      at += static_cast<ssize_t>(sizeof event) + event.len;
    }
  }
}

}  // namespace platform
