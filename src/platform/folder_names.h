// Inside the platform layer only: resolves the names of files this process writes for itself,
// keeps the cached folder listings of the case-insensitive name look-up in step with the files
// this process creates, moves and deletes, and records each failed open, create and rename for
// the failure reports.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

// ResolvePath for a file that this process writes into a folder of its own (a page and its
// temporary file): a name not on disk as written is looked up only in the folder's listing,
// which is read once and then kept current by this process, so that a page about to be created
// costs no searches of the folder for other spellings. A spelling that another process gives
// such a file after the listing was read is not seen.
std::string ResolveOwnFilePath(std::string_view localPath);

// Opens an existing file (flags as for open(2), without O_CREAT) as ResolvePath would find it,
// with the open itself as the test of each spelling: a file found costs no look-up besides its
// open. The descriptor, or -1 with errno; `host` is the path opened, or the path as written.
int OpenExisting(std::string_view localPath, int flags, std::string& host);

// Which file and which version of it a stat(2) or fstat(2) describes.
FileVersion VersionOfStatus(const struct stat& status);

void NoteNameCreated(const std::string& hostPath);
void NoteNameRemoved(const std::string& hostPath);

// Records a failed open, create, rename, write or close of the local path (resolved to hostPath)
// as the LastPathFailure, with errno, or the given error number, as its reason.
void NoteFailure(std::string_view localPath, const std::string& hostPath);
void NoteFailure(std::string_view localPath, const std::string& hostPath, int error);

// The folder whose listing the last ResolvePath or ResolveOwnFilePath of this process needed and
// could not read, with the system's error number; error 0 when that look-up read every listing it
// needed.
struct FolderReadFailure {
  std::string hostFolder;
  int error = 0;
};
const FolderReadFailure& LastFolderReadFailure();

// True when an injected fault strikes this call (errno is then set as the fault says).
bool FaultStrikes(Fault fault);

// The drive letter the local path starts with when LISTORA_DRIVES does not map it, else '\0'.
char UnmappedDrive(std::string_view localPath);

}  // namespace platform
