// Folders of many small files, by host path.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace platform {

bool MakeHostFolders(const std::string& hostPath) {
  for (std::size_t at = 1; at <= hostPath.size(); ++at) {
    if (at != hostPath.size() && hostPath[at] != '/') continue;
    const std::string folder = hostPath.substr(0, at);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat facts {};
  return ::stat(hostPath.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode);
}

bool WriteHostFile(const std::string& hostPath, std::string_view bytes) {
  const std::string temporary = hostPath + kReplacementSuffix;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += static_cast<std::size_t>(written);
  }
  const bool closed = ::close(fd) == 0;
  if (done != bytes.size() || !closed || ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadHostFile(const std::string& hostPath, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return got == 0;
}

std::vector<std::string> ListHostFolder(const std::string& hostPath) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(hostPath.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

bool RemoveHostPath(const std::string& hostPath) {
  return ::remove(hostPath.c_str()) == 0 || errno == ENOENT;
}

bool SyncHostFileSystem(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace platform
