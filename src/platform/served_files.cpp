// Files served to the web: a listed name may have been made a link or a special file by whoever
// can write into an area's folder, so the name is followed to what it stands for before anything
// is opened, and what is opened is checked to be that file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/folder_names.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The host path with every link and "." or ".." taken out, or empty.
std::string Followed(const std::string& hostPath) {
  char resolved[PATH_MAX];
  return ::realpath(hostPath.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "no regular file";
}

}  // namespace

bool OpenServedFile(FolderNames& names, std::string_view localPath, ServedFile& served,
                    std::string& why) {
  // O_PATH finds the name in its spelling on disk and follows its links without opening what
  // they lead to for reading: a pipe or device is looked at, never opened.
  std::string host;
  FolderReadFailure unread;
  const int found = OpenExisting(names, localPath, O_PATH, host, unread);
  if (found < 0) {
    why = "is not at " + host + ": " + std::strerror(errno);
    return false;
  }
  struct stat target;
  const bool described = ::fstat(found, &target) == 0;
  ::close(found);
  if (!described) {
    why = "cannot be looked at (" + host + ")";
    return false;
  }
  if (!S_ISREG(target.st_mode)) {
    why = "leads to " + std::string(KindOf(target.st_mode)) + " (" + host + ")";
    return false;
  }
  served.hostPath = Followed(host);
  if (served.hostPath.empty()) {
    why = "cannot be followed to its file (" + host + ")";
    return false;
  }
  // realpath gives an absolute path: its last '/' is there, at 0 for a file in the root.
  const std::size_t slash = served.hostPath.rfind('/');
  served.hostFolder.assign(served.hostPath, 0, slash == 0 ? 1 : slash);
  // The followed path holds no link, so O_NOFOLLOW refuses one made since; the same file must be
  // there, or the name was swapped while it was looked at.
  const int fd = ::open(served.hostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  File opened(fd);
  struct stat now;
  if (fd < 0 || ::fstat(fd, &now) != 0 || now.st_dev != target.st_dev ||
      now.st_ino != target.st_ino) {
    why = "changed while it was opened (" + served.hostPath + ")";
    return false;
  }
  served.version = VersionOfStatus(now);
  served.file = std::move(opened);
  if (!served.file.Describe(served.facts)) {
    why = "cannot be looked at (" + served.hostPath + ")";
    return false;
  }
  return true;
}

std::string FollowedFolder(FolderNames& names, std::string_view localPath) {
  std::string host = ResolvePath(names, localPath);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return Followed(host);
}

}  // namespace platform
