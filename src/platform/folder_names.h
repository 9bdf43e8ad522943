// Inside the platform layer only: what a FolderNames holds, the look-ups of the names of files
// this process writes for itself, keeping the cached folder listings in step with the files this
// process creates, moves and deletes, and the failure records of opens, creates and renames.
#pragma once

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace platform {

// The names of one folder, by upper-case name. A folder that could not be read keeps its error
// instead of names, so that it is reported once.
struct FolderListing {
  std::unordered_map<std::string, std::string> names;
  int error = 0;
};

// The folder whose listing the last look-up through a FolderNames needed and could not read,
// with the system's error number; error 0 when that look-up read every listing it needed.
struct FolderReadFailure {
  std::string hostFolder;
  int error = 0;
};

struct FolderNames::Known {
  explicit Known(ByteSink sink) : diagnostics(std::move(sink)) {}

  // Held by every look-up and every note of a name created or removed, so that the threads of one
  // piece of work (the generator's page writers) share what it learned.
  std::mutex lock;
  ByteSink diagnostics;  // where a folder that cannot be read is reported
  // Listings of the folders searched without regard to case, so each folder is read once however
  // many names are looked up in it (a page folder gains thousands of pages in one run). Files
  // created, moved or deleted through these names keep the listings current; a file created
  // meanwhile by another process is still found under its exact spelling.
  std::unordered_map<std::string, FolderListing> listings;
  // Host folders of the local folder paths resolved so far (keyed by the drive's host root and
  // the local folder path as written), kept when every component exists: a web request or a run
  // opens the files of one area folder many times. Folders are not expected to move meanwhile.
  std::unordered_map<std::string, std::string> resolved;
  // Set by each look-up that needed the listing of a folder it could not read; cleared when a
  // resolution starts. Read under the same hold of the lock as the look-up that set it.
  FolderReadFailure lastReadFailure;
};

// ResolvePath, with the folder whose listing the look-up needed and could not read in `unread`
// (error 0 when it read every listing it needed).
std::string ResolvePath(FolderNames& names, std::string_view localPath, FolderReadFailure& unread);

// ResolvePath for a file that this process writes into a folder of its own (a page and its
// temporary file): a name not on disk as written is looked up only in the folder's listing,
// which is read once and then kept current, so that a page about to be created costs no
// searches of the folder for other spellings. A spelling that another process gives such a file
// after the listing was read is not seen. `unread` as for ResolvePath.
std::string ResolveOwnFilePath(FolderNames& names, std::string_view localPath,
                               FolderReadFailure& unread);

// Opens an existing file (flags as for open(2), without O_CREAT) as ResolvePath would find it,
// with the open itself as the test of each spelling: a file found costs no look-up besides its
// open. The descriptor, or -1 with errno; `host` is the path opened, or the path as written;
// `unread` as for ResolvePath.
int OpenExisting(FolderNames& names, std::string_view localPath, int flags, std::string& host,
                 FolderReadFailure& unread);

// Which file and which version of it a stat(2) or fstat(2) describes.
FileVersion VersionOfStatus(const struct stat& status);

void NoteNameCreated(FolderNames& names, const std::string& hostPath);
void NoteNameRemoved(FolderNames& names, const std::string& hostPath);

// The record of a failed open, create, rename, write or close of the local path (resolved to
// hostPath), with errno, or the given error number, as its reason.
PathFailure FailureOf(std::string_view localPath, const std::string& hostPath);
PathFailure FailureOf(std::string_view localPath, const std::string& hostPath, int error);

// True when an injected fault strikes this call (errno is then set as the fault says).
bool FaultStrikes(Fault fault);

// The drive letter the local path starts with when LISTORA_DRIVES does not map it, else '\0'.
char UnmappedDrive(std::string_view localPath);

}  // namespace platform
