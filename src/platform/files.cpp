// File access for the layers above: whole files, blocks at offsets, times, renames, files replaced
// whole, and the faults that tests inject into writes and closes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/platform.h"
#include "platform/folder_names.h"
#include "platform/local_time.h"
#include "platform/served_answer.h"

namespace platform {
namespace {

// The fault-injection hook: calls left until each injected fault strikes; 0: none is waiting.
// Only tests set it, and it must reach the writers wherever they are, in whichever thread.
std::atomic<unsigned> faultCountdown[4] = {0, 0, 0, 0};

}  // namespace

bool FaultStrikes(Fault fault) {
  std::atomic<unsigned>& countdown = faultCountdown[static_cast<int>(fault)];
  // Counted down once a call, so that exactly one call strikes however many threads write.
  unsigned left = countdown.load(std::memory_order_relaxed);
  while (left != 0 && !countdown.compare_exchange_weak(left, left - 1)) {
  }
  if (left != 1) return false;
  errno = fault == Fault::kReadFolder ? EOVERFLOW : ENOSPC;
  return true;
}

void InjectFault(Fault fault, unsigned count) { faultCountdown[static_cast<int>(fault)] = count; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    writeError_ = other.writeError_;
    failure_ = std::move(other.failure_);
    other.fd_ = -1;
  }
  return *this;
}

bool File::Close() {
  if (fd_ < 0) return true;
  bool closed = ::close(fd_) == 0;
  if (FaultStrikes(Fault::kClose)) closed = false;
  fd_ = -1;
  return closed;
}

long File::WriteFailed() {
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
  return -1;
}

long File::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long File::Write(const void* buffer, std::size_t count) {
  if (FaultStrikes(Fault::kWrite)) return WriteFailed();
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WriteFailed();
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long File::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done,
                        static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

long File::WriteAt(const void* buffer, std::size_t count, std::uint64_t offset) {
  if (FaultStrikes(Fault::kWrite)) return WriteFailed();
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(fd_, static_cast<const char*>(buffer) + done, count - done,
                         static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WriteFailed();
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long>(done);
}

bool File::Sync() {
  if (FaultStrikes(Fault::kSync)) return WriteFailed(), false;
  while (::fsync(fd_) != 0) {
    if (errno != EINTR) return WriteFailed(), false;
  }
  return true;
}

std::int64_t File::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

bool File::Describe(FileFacts& facts) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.modifiedEpochSeconds = static_cast<std::int64_t>(st.st_mtime);
  facts.regular = S_ISREG(st.st_mode);
  return true;
}

bool File::Truncate(std::uint64_t size) { return ::ftruncate(fd_, static_cast<off_t>(size)) == 0; }

bool File::LockExclusive() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
bool File::LockShared() { return ::flock(fd_, LOCK_SH | LOCK_NB) == 0; }

ByteSink FileSink(File& file) {
  // The writers go on after a failed write; the file keeps it for whoever finishes the output.
  return [&file](std::string_view bytes) { (void)file.Write(bytes.data(), bytes.size()); };
}

File DetachStandardOutput() {
  File output(::fcntl(1, F_DUPFD_CLOEXEC, 3));
  if (!output.IsOpen()) return output;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool detached = null >= 0 && ::dup2(null, 1) >= 0;
  if (null >= 0) ::close(null);
  return detached ? std::move(output) : File();
}

namespace {

// True when the look-up of the host path needed a folder it could not read (`unread`): the
// file may exist there in another spelling, so it is neither taken as missing nor created anew
// beside that spelling. `failure` then names the folder and its error.
bool FolderUnreadable(const FolderReadFailure& unread, std::string_view localPath,
                      PathFailure& failure) {
  if (unread.error == 0) return false;
  failure = FailureOf(localPath, unread.hostFolder, unread.error);
  return true;
}

File OpenNoted(FolderNames& names, std::string_view localPath, int flags, std::string& host) {
  FolderReadFailure unread;
  host = ResolvePath(names, localPath, unread);
  PathFailure failure;
  if (FolderUnreadable(unread, localPath, failure)) return File(std::move(failure));
  File file(::open(host.c_str(), flags | O_CLOEXEC, 0644));
  if (!file.IsOpen()) return File(FailureOf(localPath, host));
  return file;
}

// Opens an existing file in whatever spelling it has on disk.
File OpenExistingNoted(FolderNames& names, std::string_view localPath, int flags) {
  std::string host;
  FolderReadFailure unread;
  File file(OpenExisting(names, localPath, flags, host, unread));
  if (file.IsOpen()) return file;
  PathFailure failure = FailureOf(localPath, host);
  (void)FolderUnreadable(unread, localPath, failure);
  return File(std::move(failure));
}

}  // namespace

File OpenForRead(FolderNames& names, std::string_view localPath) {
  return OpenExistingNoted(names, localPath, O_RDONLY);
}

File OpenForUpdate(FolderNames& names, std::string_view localPath) {
  return OpenExistingNoted(names, localPath, O_RDWR);
}

File CreateOrReplace(FolderNames& names, std::string_view localPath) {
  std::string host;
  File file = OpenNoted(names, localPath, O_WRONLY | O_CREAT | O_TRUNC, host);
  if (file.IsOpen()) NoteNameCreated(names, host);
  return file;
}

bool QueryFileTimestamp(FolderNames& names, std::string_view localPath, LocalDateTime& when) {
  struct stat st;
  if (::stat(ResolvePath(names, localPath).c_str(), &st) != 0) return false;
  when = LocalDateTimeAt(st.st_mtime);
  return true;
}

bool SetFileTimestamp(FolderNames& names, std::string_view localPath, const LocalDateTime& when) {
  struct tm local = BrokenDownTime(when);
  const std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, ResolvePath(names, localPath).c_str(), times, 0) == 0;
}

bool DeleteFile(FolderNames& names, std::string_view localPath) {
  std::string host = ResolvePath(names, localPath);
  if (::unlink(host.c_str()) != 0) return false;
  NoteNameRemoved(names, host);
  return true;
}

bool SyncFolderOf(FolderNames& names, std::string_view localPath, PathFailure& failure) {
  std::string host = ResolvePath(names, localPath);
  std::size_t slash = host.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  File directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.IsOpen()) {
    failure = FailureOf(localPath, folder);
    return false;
  }
  if (!directory.Sync()) {
    failure = FailureOf(localPath, folder, directory.WriteError());
    return false;
  }
  return true;
}

bool FileExists(FolderNames& names, std::string_view localPath) {
  struct stat st;
  return ::stat(ResolvePath(names, localPath).c_str(), &st) == 0;
}

bool MakeDirectories(FolderNames& names, std::string_view localPath) {
  std::string host = ResolvePath(names, localPath);
  for (std::size_t i = 1; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '/') {
      std::string prefix = host.substr(0, i);
      if (::mkdir(prefix.c_str(), 0755) == 0) {
        NoteNameCreated(names, prefix);
      } else if (errno != EEXIST) {
        return false;
      }
    }
  }
  return true;
}

namespace {

// Creates the temporary file new, for this process alone. A leftover of a killed run is removed
// rather than written through: the new file is ours alone until it is given the permissions of
// the file it replaces, whatever the leftover had.
int CreateTemporary(FolderNames& names, const std::string& hostPath) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  const int fd = ::open(hostPath.c_str(), kFlags, 0644);
  if (fd >= 0 || errno != EEXIST) return fd;
  if (::unlink(hostPath.c_str()) == 0) NoteNameRemoved(names, hostPath);
  return ::open(hostPath.c_str(), kFlags, 0644);
}

}  // namespace

Replacement::Replacement(FolderNames& names, std::string_view localPath)
    : names_(&names),
      localPath_(localPath),
      temporaryPath_(std::string(localPath) + kReplacementSuffix) {
  FolderReadFailure unread;
  hostTemporary_ = ResolveOwnFilePath(names, temporaryPath_, unread);
  if (FolderUnreadable(unread, temporaryPath_, failure_)) return;
  file_ = File(CreateTemporary(names, hostTemporary_));
  if (!file_.IsOpen()) {
    failure_ = FailureOf(temporaryPath_, hostTemporary_);
    return;
  }
  NoteNameCreated(names, hostTemporary_);
  pending_ = true;
  // Both names are resolved once: each look-up of a name not yet on disk is a search of the folder.
  hostTarget_ = ResolveOwnFilePath(names, localPath_, unread);
  if (FolderUnreadable(unread, localPath_, failure_)) {
    Abandon();
    return;
  }
  TakeOverPermissions();
}

Replacement Replacement::Written(FolderNames& names, std::string_view localPath,
                                 std::string_view temporaryPath) {
  Replacement written;
  FolderReadFailure unread;
  written.names_ = &names;
  written.localPath_.assign(localPath);
  written.temporaryPath_.assign(temporaryPath);
  written.hostTemporary_ = ResolveOwnFilePath(names, temporaryPath, unread);
  written.hostTarget_ = ResolveOwnFilePath(names, localPath, unread);
  written.pending_ = true;
  return written;
}

Replacement::Replacement(Replacement&& other) noexcept
    : file_(std::move(other.file_)),
      names_(other.names_),
      pending_(other.pending_),
      failure_(std::move(other.failure_)),
      localPath_(std::move(other.localPath_)),
      temporaryPath_(std::move(other.temporaryPath_)),
      hostTemporary_(std::move(other.hostTemporary_)),
      hostTarget_(std::move(other.hostTarget_)) {
  other.pending_ = false;
}

// A page the web server may read must stay readable to it. Only root may give a file to another
// owner, and others only to one of their own groups; what cannot be taken over stays as for a
// new file.
void Replacement::TakeOverPermissions() {
  struct stat old;
  if (::stat(hostTarget_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  // Mostly the new file has them already (a page written by the run before): then nothing is
  // changed.
  struct stat fresh;
  const bool known = ::fstat(file_.fd_, &fresh) == 0;
  const bool sameOwner = known && fresh.st_uid == old.st_uid && fresh.st_gid == old.st_gid;
  // Owner and group first: changing them clears set-id bits, which the mode then puts back.
  if (!sameOwner && ::fchown(file_.fd_, old.st_uid, old.st_gid) != 0 &&
      ::fchown(file_.fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // The new file keeps this process's owner and group.
  }
  const bool sameMode = sameOwner && (fresh.st_mode & 07777) == (old.st_mode & 07777);
  if (!sameMode && ::fchmod(file_.fd_, old.st_mode & 07777) != 0) {
    // The new file keeps the permissions it was created with.
  }
}

bool Replacement::FinishWriting() {
  if (!pending_) return false;
  if (!file_.IsOpen()) return true;
  const int writeError = file_.WriteError();
  const bool closed = file_.Close();
  if (writeError == 0 && closed) return true;
  failure_ = FailureOf(temporaryPath_, hostTemporary_, writeError != 0 ? writeError : errno);
  RemoveTemporary();
  return false;
}

bool Replacement::Commit() {
  if (!FinishWriting()) return false;
  if (std::rename(hostTemporary_.c_str(), hostTarget_.c_str()) != 0) {
    failure_ = FailureOf(localPath_, hostTarget_);
    RemoveTemporary();
    return false;
  }
  pending_ = false;
  NoteNameRemoved(*names_, hostTemporary_);
  NoteNameCreated(*names_, hostTarget_);
  return true;
}

void Replacement::Abandon() {
  if (!pending_) return;
  file_.Close();
  RemoveTemporary();
}

void Replacement::RemoveTemporary() {
  pending_ = false;
  if (::unlink(hostTemporary_.c_str()) == 0) NoteNameRemoved(*names_, hostTemporary_);
}

bool LineReader::Fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(data_, data_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  long n = file_.Read(data_ + end_, sizeof data_ - end_);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<std::size_t>(n);
  return true;
}

bool LineReader::ReadLine(char* buffer, std::size_t capacity) {
  if (capacity < 2 || !file_.IsOpen()) return false;
  std::size_t copied = 0;
  while (copied < capacity - 1) {
    if (begin_ == end_ && !Fill()) break;
    char c = data_[begin_++];
    buffer[copied++] = c;
    if (c == '\n') break;
  }
  buffer[copied] = '\0';
  return copied > 0;
}

namespace {

FileVersion VersionOf(const std::string& hostPath) {
  struct stat status;
  return ::stat(hostPath.c_str(), &status) == 0 ? VersionOfStatus(status) : FileVersion{};
}

}  // namespace

FileVersion VersionOfStatus(const struct stat& status) {
  constexpr std::int64_t kNs = 1000000000;
  return FileVersion{true,
                     static_cast<std::uint64_t>(status.st_dev),
                     static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::int64_t>(status.st_size),
                     status.st_mtim.tv_sec * kNs + status.st_mtim.tv_nsec,
                     status.st_ctim.tv_sec * kNs + status.st_ctim.tv_nsec};
}

FileVersion CurrentVersion(FolderNames& names, std::string_view localPath) {
  return VersionOf(ResolvePath(names, localPath));
}

FileWatch::FileWatch(FolderNames& names, std::string_view localPath)
    : hostPath_(ResolvePath(names, localPath)), version_(VersionOf(hostPath_)) {}

bool FileWatch::Changed() const { return VersionOf(hostPath_) != version_; }

}  // namespace platform
