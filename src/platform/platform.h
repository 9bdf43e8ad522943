// The operating system as the rest of the system sees it: BBS-style local paths (drive letters,
// backslashes, names in any letter case), whole-file and block access, files replaced whole,
// file times and the local clock, console handles and the running program's own path.
// This is the only code that knows POSIX; everything above it speaks in local paths, each
// looked up through the caller's FolderNames.
//
// Results: true when done, false when not; a file that did not open, and a replacement that
// failed, keep the PathFailure that says where and why. Reads and writes give their byte count,
// or -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

// Where finished bytes go: a page file, standard output, a diagnostic stream, or a resident
// server's stream. A sink reports nothing; a destination that can fail keeps its failure
// (File::WriteError).
using ByteSink = std::function<void(std::string_view bytes)>;

// Standard error as a sink of diagnostic lines, each written in one write so that the lines of
// processes sharing a log do not interleave.
ByteSink StandardError();

// ---- Failures -------------------------------------------------------------------------------

// A failed open, create, rename, write, close or flush, as the operation that failed keeps it for
// whoever reports it: the local path as given, the host path tried (after the drive map and the
// case-insensitive look-up) and the system's error number (0: nothing failed).
struct PathFailure {
  std::string localPath;
  std::string hostPath;
  int error = 0;
};
// "<host path>: <system's reason>", and, when the path starts with a drive letter that
// LISTORA_DRIVES does not map, a note that the drive was taken from the root and how to map it.
std::string DescribePathFailure(const PathFailure& failure);

// ---- Paths ----------------------------------------------------------------------------------

// True for both directory separators a local path may use ('\' and '/').
bool IsSeparator(char c);

// What one piece of work (a generator run, a web request, a tool's command) has learned of the
// folders it looked names up in: each folder's listing, read when a name is not found as written
// and kept current with the files created, renamed and removed through it, and the host folder of
// each local folder path resolved. The owner passes it to every look-up of that piece of work and
// lets it go with it, so that nothing learned outlives it: a resident program's next request
// looks at the file system as it is then. A folder whose listing cannot be read is reported once,
// on the diagnostic sink it was given (from whichever thread needed it). The threads of one piece
// of work may share one: each look-up holds it for itself.
class FolderNames {
 public:
  explicit FolderNames(ByteSink diagnostics = StandardError());
  ~FolderNames();
  FolderNames(const FolderNames&) = delete;
  FolderNames& operator=(const FolderNames&) = delete;

  struct Known;  // inside the platform layer
  Known& known() { return *known_; }

 private:
  std::unique_ptr<Known> known_;
};

// Turns a local path (C:\MAX\FAREA.DAT, File\Uncheck, /srv/bbs) into a host path. A drive letter is
// mapped through LISTORA_DRIVES ("C=/srv/bbs/c,D=/mnt/cd"); an unmapped drive stands for the root.
// Each existing component is matched exactly first, else without regard to ASCII case; components
// that do not exist are kept as written so the path can name a file still to be created. A folder
// whose listing that look-up needs cannot be read is reported once on the diagnostic sink of
// `names`; the files below it that are not spelled as on disk then fail to open or to be created
// with the folder's error (their PathFailure names the folder), since they may exist in another
// spelling.
std::string ResolvePath(FolderNames& names, std::string_view localPath);

// True when the local path is absolute: it starts with a separator or a drive letter and colon.
bool IsAbsolutePath(std::string_view localPath);

// ---- Files ----------------------------------------------------------------------------------

// The size, last change and kind of an open file.
struct FileFacts {
  std::uint64_t size = 0;
  std::int64_t modifiedEpochSeconds = 0;  // seconds since 1 January 1970, UTC
  bool regular = false;                   // a plain file, not a folder, device or pipe
};

// An open file; closes itself. Reads and writes report the byte count, or -1 on failure. A file
// that did not open keeps why.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  // A file that did not open, and why.
  explicit File(PathFailure failure) : failure_(std::move(failure)) {}
  File(File&& other) noexcept
      : fd_(other.fd_), writeError_(other.writeError_), failure_(std::move(other.failure_)) {
    other.fd_ = -1;
  }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  bool IsOpen() const { return fd_ >= 0; }
  // Why the open or create that gave this file failed; error 0 for a file that opened.
  const PathFailure& Failure() const { return failure_; }
  // Closes the file; false when the close failed, which may mean that written data never
  // reached the disk.
  bool Close();
  long Read(void* buffer, std::size_t count);         // from the current position
  long Write(const void* buffer, std::size_t count);  // all bytes, or -1
  long ReadAt(void* buffer, std::size_t count, std::uint64_t offset);
  long WriteAt(const void* buffer, std::size_t count, std::uint64_t offset);
  // Flushes what was written to the disk itself: false when the system could not, in which case
  // the data may be lost in a crash.
  bool Sync();
  // The system's error number of the first Write or WriteAt that failed since the file was
  // opened, or 0: a writer that goes on after a failed write still learns of it at the end.
  int WriteError() const { return writeError_; }
  std::int64_t Size() const;  // -1 on failure
  // What the open file is: false when the system cannot say.
  bool Describe(FileFacts& facts) const;
  bool Truncate(std::uint64_t size);
  // Advisory whole-file locks, never waiting: false when another process holds a conflicting one.
  bool LockExclusive();
  bool LockShared();

 private:
  friend class Replacement;
  long WriteFailed();  // keeps the first failure's error number; returns -1

  int fd_ = -1;
  int writeError_ = 0;
  PathFailure failure_;
};

// A sink that writes to the file, which must outlive it.
ByteSink FileSink(File& file);
// Opens an existing file for reading, sharing it with every other reader and writer.
File OpenForRead(FolderNames& names, std::string_view localPath);
// Opens an existing file for reading and writing.
File OpenForUpdate(FolderNames& names, std::string_view localPath);
// Creates a file or empties the existing one (whatever the letter case of its name) for writing.
File CreateOrReplace(FolderNames& names, std::string_view localPath);

// Removes a scratch file, one that is never put in place (a Replacement removes its own):
// false when it could not be removed.
bool DeleteFile(FolderNames& names, std::string_view localPath);
// Flushes the folder that holds the file to disk, so that a file created or renamed there stays
// under its name after a crash: false, with the reason in `failure`, when the folder could not be
// opened or flushed.
bool SyncFolderOf(FolderNames& names, std::string_view localPath, PathFailure& failure);
bool FileExists(FolderNames& names, std::string_view localPath);
bool MakeDirectories(FolderNames& names, std::string_view localPath);

// ---- Files served to the web -----------------------------------------------------------------

// Which file a path stood for when it was looked at, and when that file last changed: a file
// rewritten in place or another file renamed over the name compare unequal.
struct FileVersion {
  bool exists = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modifiedNs = 0, changedNs = 0;
  bool operator==(const FileVersion&) const = default;
};
// Which file the local path stands for now, and which version of it (exists is false for none).
FileVersion CurrentVersion(FolderNames& names, std::string_view localPath);

// A file opened to be sent to a visitor: its name followed through every link to the file itself.
struct ServedFile {
  File file;
  FileFacts facts;
  FileVersion version;     // which file was opened, and which version of it
  std::string hostPath;    // where the name leads, every link followed: what a server may be handed
  std::string hostFolder;  // the folder of hostPath
};
// Opens the file at the local path (in whatever spelling it has on disk) for serving, only when
// its name leads to a regular file: a pipe, device, socket or folder is refused before it is
// opened, so nothing can block or act on the open. False with the reason in `why`.
[[nodiscard]] bool OpenServedFile(FolderNames& names, std::string_view localPath,
                                  ServedFile& served, std::string& why);
// The folder at the local path, every link followed: its host path, or empty when there is none.
std::string FollowedFolder(FolderNames& names, std::string_view localPath);

// ---- Bounds on costly work -------------------------------------------------------------------

// For as long as one lives, the process may map at most `bytes` more memory than it had mapped
// when it was made: an allocation beyond that fails (malloc gives null, new throws) instead of
// growing the process, whatever size a library asks for. Address space bounds resident memory
// from above, so work under the bound raises the process's memory by `bytes` at the most. The
// earlier bound comes back when it goes. Without /proc/self/statm nothing is bounded. A program
// built with AddressSanitizer lets such an allocation give null too.
class MemoryBound {
 public:
  explicit MemoryBound(std::uint64_t bytes);
  ~MemoryBound();
  MemoryBound(const MemoryBound&) = delete;
  MemoryBound& operator=(const MemoryBound&) = delete;

 private:
  bool set_ = false;
  std::uint64_t previous_ = 0;  // the soft limit on address space before
};

// A place among `count` that the processes of this machine take for one kind of work, so that
// only so many do it at once, whoever started them (a FastCGI server's processes, or CGI
// programs). Places are names in Linux's abstract socket namespace: nothing is written to disk,
// and a place is free again the moment its holder ends, however it ends. Held while it lives.
class SharedPlace {
 public:
  SharedPlace() = default;
  // Takes the first free one of the places `kind`/0 ... `kind`/count-1 without waiting; not held
  // when every one is taken (or the system has no sockets left).
  static SharedPlace TakeFree(std::string_view kind, unsigned count);
  SharedPlace(SharedPlace&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SharedPlace& operator=(SharedPlace&& other) noexcept;
  SharedPlace(const SharedPlace&) = delete;
  SharedPlace& operator=(const SharedPlace&) = delete;
  ~SharedPlace();

  bool IsHeld() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// ---- Replacing a file whole ------------------------------------------------------------------

// What a Replacement appends to the file's name for its temporary file: it stays in the file's
// folder, and its name ends in no extension the programs write.
inline constexpr char kReplacementSuffix[] = ".Tmp";

// New contents of a file, written to a temporary file beside it and renamed over it once
// complete, over an existing target: a reader opening the file meanwhile gets the old contents or
// the new, never a part, and a write that fails leaves the old file as it was. The temporary
// file is removed on every path that does not put it in place. This is how every file that
// others read is replaced: pages through file(), index files written by the index engine under
// the temporary name through Written. Both names are looked up in `names`, which must outlive
// the replacement and is kept current with what it creates, renames and removes.
class Replacement {
 public:
  // Creates the temporary file for new contents of `localPath`, removing one that a killed run
  // left behind. It gets the owner, group and permissions of the file it will replace, as far
  // as the system lets this process give them, else those of a new file. Not open when it
  // cannot be created (Failure says why).
  Replacement(FolderNames& names, std::string_view localPath);
  Replacement() = default;  // replaces nothing: not open
  // The replacement of `localPath` by `temporaryPath`, which a writer of its own (one that opens
  // files by name) has created and closed: Commit renames it, Abandon removes it.
  static Replacement Written(FolderNames& names, std::string_view localPath,
                             std::string_view temporaryPath);
  Replacement(Replacement&& other) noexcept;
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() { Abandon(); }

  bool IsOpen() const { return file_.IsOpen(); }
  // Where the new contents go. A write that fails there makes Commit fail.
  File& file() { return file_; }
  // Closes the temporary file, for a writer that leaves the rename to another thread: false when
  // a write or the close failed, in which case the temporary file is removed and Commit fails
  // with that failure. Commit closes it itself when this was not called.
  [[nodiscard]] bool FinishWriting();
  // The host path of the file it replaces, for messages.
  const std::string& HostPath() const { return hostTarget_; }
  // Closes the temporary file and renames it over the file. False when a write, the close or
  // the rename failed: the temporary file is removed, the file stays as it was, and Failure
  // names the host path and the reason.
  [[nodiscard]] bool Commit();
  // Why the temporary file could not be created, or why Commit failed.
  const PathFailure& Failure() const { return failure_; }
  // Closes and removes the temporary file; the file stays as it was. Nothing after Commit.
  void Abandon();

 private:
  void TakeOverPermissions();
  void RemoveTemporary();

  File file_;
  FolderNames* names_ = nullptr;
  bool pending_ = false;  // a temporary file of ours waits to be put in place or removed
  PathFailure failure_;
  std::string localPath_;
  std::string temporaryPath_;
  std::string hostTemporary_;
  std::string hostTarget_;
};

// A temporary file that is removed should the process be ended by a signal (interrupt, hang-up,
// quit, terminate, or a write past the file size limit) while the guard lives, so that a run
// killed part-way leaves nothing behind; signals the process ignores stay ignored, and the
// process still ends by the signal. On every other path the owner removes or keeps the file.
class RemovedOnSignal {
 public:
  // Guards the file (its host path resolved now); at most kGuardedFiles at a time, further ones
  // are not guarded.
  RemovedOnSignal(FolderNames& names, std::string_view localPath);
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  ~RemovedOnSignal();
  static constexpr int kGuardedFiles = 8;

 private:
  int slot_ = -1;
};

// Reads a text file line by line the way a C stream reads with a bounded buffer: a line longer
// than the buffer comes back in pieces, each piece a "line" of its own.
class LineReader {
 public:
  explicit LineReader(File file) : file_(std::move(file)) {}
  bool IsOpen() const { return file_.IsOpen(); }
  // Copies at most capacity - 1 bytes, up to and including a LF, and a NUL; false at end of file.
  bool ReadLine(char* buffer, std::size_t capacity);

 private:
  bool Fill();
  File file_;
  char data_[8192];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

// ---- Folders of many small files -----------------------------------------------------------
// For a folder of its own that a program fills with many files at once (the static search's
// shards): host paths, resolved once by the caller through ResolvePath, without a look-up per
// file. Each file is written beside its name and renamed over it, as a Replacement does.

// Creates the folder and those above it that are missing: false when one cannot be made.
bool MakeHostFolders(const std::string& hostPath);
// Puts `bytes` in place as the whole file: false, with the file as it was, on any failure.
[[nodiscard]] bool WriteHostFile(const std::string& hostPath, std::string_view bytes);
// The file's whole contents: false when it cannot be read.
bool ReadHostFile(const std::string& hostPath, std::string& bytes);
// The names in the folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> ListHostFolder(const std::string& hostPath);
// Removes a file, or an empty folder: false when it is still there.
bool RemoveHostPath(const std::string& hostPath);
// Flushes everything written to the file system that holds the path: false on failure.
bool SyncHostFileSystem(const std::string& hostPath);

// ---- Files that a resident program keeps ---------------------------------------------------

// A file that a program read once and keeps what it learned from: the path is resolved once,
// and each look costs one stat, so that a resident program can ask before every request.
class FileWatch {
 public:
  FileWatch() = default;
  // Resolves the local path (as ResolvePath does) and notes the file's version now.
  FileWatch(FolderNames& names, std::string_view localPath);
  // True when the name now stands for another file or another version of it (or for none,
  // where there was one, or the other way round).
  bool Changed() const;

 private:
  std::string hostPath_;
  FileVersion version_;
};

// ---- Folders that a resident program watches -----------------------------------------------

// Tells a resident program which folders saw a file created, written, renamed, removed or given
// new attributes, or were moved or removed themselves, since it last asked: it may then keep
// files of those folders open between requests and learn of every change with one read per
// request, however many folders it watches. A file changed through a shared memory mapping
// without being written or closed is not seen.
class FolderWatches {
 public:
  FolderWatches() = default;
  ~FolderWatches();
  FolderWatches(const FolderWatches&) = delete;
  FolderWatches& operator=(const FolderWatches&) = delete;

  // Watches the folder that holds the file at the local path (resolved as ResolvePath does),
  // before the file is opened; watching one folder twice gives the same number, and it takes as
  // many Forgets to end. The watch's number, or -1 when the system cannot watch the folder (it
  // does not exist, or no watches are left).
  int Watch(FolderNames& names, std::string_view localFilePath);
  void Forget(int watch);
  // Adds the watches whose folders changed since the last call to `changed`; false when the
  // system lost count of changes (too many at once, or the watches cannot be read), so that
  // any folder may have changed.
  [[nodiscard]] bool CollectChanges(std::vector<int>& changed);

 private:
  int fd_ = -1;                        // opened with the first watch
  std::unordered_map<int, int> uses_;  // watch number -> Watch calls not yet forgotten
};

// ---- Clock and file times -------------------------------------------------------------------

struct LocalDateTime {
  std::uint16_t year, month, day, hours, minutes, seconds;
};
// Last-write time of a file in local time; false when it is missing.
bool QueryFileTimestamp(FolderNames& names, std::string_view localPath, LocalDateTime& when);
// Sets the last-write time of a file (used by tests that age a file base).
bool SetFileTimestamp(FolderNames& names, std::string_view localPath, const LocalDateTime& when);
LocalDateTime CurrentDateTime();
// The local date and time of a moment given in seconds since 1970 (UTC); 1970-01-01 00:00:00
// for a moment the system cannot express.
LocalDateTime LocalDateTimeAt(std::int64_t epochSeconds);
// Seconds since 1 January 1970, for seeding generators.
std::int64_t CurrentEpochSeconds();
// The offset from UTC, in minutes east, of this machine's local time at the given local date and
// time (daylight saving time as it applies then), for writing a local time stamp with its zone.
int UtcOffsetMinutes(const LocalDateTime& local);

// ---- Process --------------------------------------------------------------------------------

// Writes bytes to a console handle: 1 is standard output; 0 is the terminal on descriptor 0 when
// there is one, else standard output. Flushed at once. Returns 0 on success.
int WriteConsole(int handle, const char* text, std::size_t length);
// The environment value, or nullptr when the variable is not set.
const char* GetEnvironment(const char* name);
// Path of the running executable, falling back to the first command-line argument.
std::string ProgramPath(const char* argv0);
// The running program's file name without its folder ("listora"), which starts its diagnostics.
std::string ProgramName();
// The process id, to tell apart processes started within the same second.
std::int64_t ProcessId();
// How many files the process may have open at once (1024 when the system does not say).
std::uint64_t OpenFileLimit();
// How many processor cores this process may run on (those its affinity allows, as `taskset`
// sets them), at least 1.
unsigned UsableCores();
// Raises that number to the most the system lets the process have (its hard limit), for a
// program that keeps many files open; returns the number now in force.
std::uint64_t RaiseOpenFileLimit();
// Fills the buffer from the system's random source; false when it cannot give every byte.
bool ReadSystemRandom(void* buffer, std::size_t count);

// ---- Requests from a web server ------------------------------------------------------------

// The variables of one web request (REQUEST_METHOD, QUERY_STRING, ...): a value, or nullptr.
using RequestVariables = std::function<const char*(const char* name)>;
// Answers one request: its variables, the sink its whole response goes to, and the sink of its
// diagnostic lines (the web server's error log). Returns the exit code that a process answering
// only this request ends with.
using RequestAnswer =
    std::function<int(const RequestVariables&, const ByteSink& response, const ByteSink& errors)>;

// Answers the requests this process is given, and owns standard output while it does, so that
// nothing but an answer can reach it. Started by a FastCGI server (a listening socket on standard
// input), every request that arrives is answered in turn, each with its own variables, stream and
// error stream (which the web server writes to its error log), until the server closes the
// socket; a client that hangs up mid-answer costs only its own answer. Otherwise the process is a
// CGI program and answers the one request of its environment on standard output, which the
// serving layer takes over first (descriptor 1 then points at the null device), with standard
// error for its diagnostics; an answer that could not be written whole is said there. Returns the
// exit code of the CGI answer (1 when standard output cannot be taken over), or 0 after FastCGI.
int ServeRequests(const RequestAnswer& answer);
// True when a FastCGI server started this process: ServeRequests will answer many requests.
bool StartedByFastCgiServer();
// With LISTORA_PROCESSES=N (2 to 64) set, makes this process the keeper of N workers that answer
// on its listening socket, and returns in each worker; the keeper starts a worker in place of
// each that ends, and ends them all and itself at SIGTERM, SIGINT or SIGHUP. Without it (or 1),
// returns at once. Call under FastCGI only, before the process keeps any state of its own.
void SplitIntoWorkers();
// For as long as one lives, multibyte text in this thread is UTF-8 (the character type of the
// C.UTF-8 locale), for a library that converts names through the locale; the thread's locale
// comes back when it goes. Where the system has no C.UTF-8, nothing changes.
class Utf8Locale {
 public:
  Utf8Locale();
  ~Utf8Locale();
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  void* utf8_ = nullptr;      // the C.UTF-8 locale (locale_t), when made
  void* previous_ = nullptr;  // the thread's locale before
};

// ---- Fault injection, for tests -------------------------------------------------------------

// The calls a test can make fail: File::Write and File::WriteAt; File::Close of an open file;
// reading a folder's listing for the letter-case look-up; File::Sync.
enum class Fault { kWrite, kClose, kReadFolder, kSync };
// Makes the `count`-th such call from now on (1: the next one) fail once: a write, close or flush
// as on a full disk ("No space left on device"), a folder read as in a 32-bit program built
// without large file support on a 64-bit file system ("Value too large for defined data type");
// 0 takes the fault back. Only tests set it, so that they can run the failure paths at will; the
// programs never do.
void InjectFault(Fault fault, unsigned count);

}  // namespace platform
