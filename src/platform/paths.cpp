// Local BBS paths to host paths: drive mapping, both separators, names matched without case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"
#include "platform/folder_names.h"
#include "platform/ascii.h"

namespace platform {
namespace {

// The host directory LISTORA_DRIVES ("C=/srv/bbs/c,D=/mnt/cd") maps a drive letter to, ending in
// '/'; false when the letter is not mapped.
bool FindDriveRoot(char letter, std::string& root) {
  const char* map = std::getenv("LISTORA_DRIVES");
  if (map == nullptr) return false;
  std::string_view rest(map);
  while (!rest.empty()) {
    std::size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    std::size_t eq = entry.find('=');
    if (eq != 1) continue;
    if (platform::ToUpperAscii(entry[0]) != platform::ToUpperAscii(letter)) continue;
    root.assign(entry.substr(2));
    if (root.empty() || root.back() != '/') root += '/';
    return true;
  }
  return false;
}

// The host directory a drive letter stands for; an unmapped drive is the root directory.
std::string DriveRoot(char letter) {
  std::string root;
  return FindDriveRoot(letter, root) ? root : "/";
}

bool Exists(const std::string& hostPath) {
  struct stat st;
  return lstat(hostPath.c_str(), &st) == 0;
}

// The names of one folder, by upper-case name. A folder that could not be read keeps its error
// instead of names, so that it is reported once.
struct FolderListing {
  std::unordered_map<std::string, std::string> names;
  int error = 0;
};

struct FolderNameCache {
  // Listings of the folders searched without regard to case, so each folder is read once per
  // process however many names are looked up in it (a page folder gains thousands of pages in
  // one run). Files this process creates, moves or deletes keep the listings current; a file
  // created meanwhile by another process is still found under its exact spelling.
  std::unordered_map<std::string, FolderListing> listings;
  // Host folders of the local folder paths resolved so far (keyed by the drive's host root and
  // the local folder path as written), kept when every component exists: a web request or a run
  // opens the files of one area folder many times. Folders are not expected to move during one
  // process.
  std::unordered_map<std::string, std::string> resolved;
  // Set by each look-up that needed the listing of a folder it could not read; cleared when a
  // resolution starts.
  FolderReadFailure lastReadFailure;
};

// Process-wide, as a cache of the file system is: every look-up of every layer shares it.
FolderNameCache folderNames;

std::string UpperCase(std::string text) {
  for (char& c : text) c = platform::ToUpperAscii(c);
  return text;
}

// Reads a folder's names. A folder that is not there has none; any other failure (a folder the
// process may not read, or one whose entries it cannot represent) is an error of its own, not an
// empty folder, and is reported on the diagnostic stream.
FolderListing ReadFolder(const std::string& directory) {
  FolderListing listing;
  const std::string host = directory.empty() ? "." : directory;
  DIR* dir = FaultStrikes(Fault::kReadFolder) ? nullptr : opendir(host.c_str());
  if (dir == nullptr) {
    listing.error = errno;
  } else {
    for (;;) {
      errno = 0;
      const dirent* entry = readdir(dir);
      if (entry == nullptr) {
        listing.error = errno;
        break;
      }
      listing.names.emplace(UpperCase(entry->d_name), entry->d_name);
    }
    closedir(dir);
  }
  if (listing.error == ENOENT || listing.error == ENOTDIR) listing.error = 0;
  if (listing.error != 0) {
    WriteDiagnostic(ProgramName() + ": cannot read the folder " + host + ": " +
                    std::strerror(listing.error));
  }
  return listing;
}

FolderListing& ListFolder(const std::string& directory) {
  auto cached = folderNames.listings.find(directory);
  if (cached != folderNames.listings.end()) return cached->second;
  return folderNames.listings.emplace(directory, ReadFolder(directory)).first->second;
}

// The entry of a directory whose name equals the component without regard to ASCII case.
bool FindNoCaseEntry(const std::string& directory, const std::string& component,
                     std::string& found) {
  const FolderListing& listing = ListFolder(directory);
  if (listing.error != 0) {
    folderNames.lastReadFailure = {directory, listing.error};
    return false;
  }
  auto entry = listing.names.find(UpperCase(component));
  if (entry == listing.names.end()) return false;
  found = entry->second;
  return true;
}

// Splits a host path into its folder (with the trailing '/', or empty) and its last name.
std::pair<std::string, std::string> SplitHostPath(const std::string& hostPath) {
  std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return {"", hostPath};
  return {hostPath.substr(0, slash + 1), hostPath.substr(slash + 1)};
}

// Names copied from DOS usually exist in one case throughout; trying those spellings first spares
// a scan of a directory that may hold thousands of entries.
bool FindCommonSpelling(const std::string& directory, const std::string& component,
                        std::string& found) {
  std::string lower = component, upper = component;
  for (char& c : lower) c = platform::ToLowerAscii(c);
  for (char& c : upper) c = platform::ToUpperAscii(c);
  for (const std::string* spelling : {&lower, &upper}) {
    if (*spelling != component && Exists(directory + *spelling)) {
      found = *spelling;
      return true;
    }
  }
  return false;
}

// The spelling on disk of a component that does not exist as written: the common spellings
// first, then the folder's listing; with `listingKnowsAll`, the listing alone.
bool FindOtherSpelling(const std::string& directory, const std::string& component,
                       bool listingKnowsAll, std::string& found) {
  return (!listingKnowsAll && FindCommonSpelling(directory, component, found)) ||
         FindNoCaseEntry(directory, component, found);
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Appends the components of a local path to a host path, each spelled as it exists on disk. Once a
// component is missing, `matching` turns off: the ones below it cannot exist either and are kept
// as written. `listingKnowsAll` as for FindOtherSpelling.
std::string AppendComponents(std::string result, std::string_view rest, bool& matching,
                             bool listingKnowsAll = false) {
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = pos;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string component(rest.substr(pos, end - pos));
    pos = end + 1;
    if (component.empty()) continue;
    if (!result.empty() && result.back() != '/') result += '/';
    if (matching && component != "." && component != ".." && !Exists(result + component)) {
      std::string found;
      if (FindOtherSpelling(result, component, listingKnowsAll, found)) {
        component = found;
      } else {
        matching = false;
      }
    }
    result += component;
  }
  return result;
}

// The host folder of a local folder path below `start`. Every folder found is remembered with
// the ones above it, so the folders that the areas of a BBS share are looked up once in all.
std::string ResolveFolder(const std::string& start, std::string_view folder, bool& matching) {
  std::string key = start;
  key += '\0';
  key.append(folder);
  if (auto known = folderNames.resolved.find(key); known != folderNames.resolved.end()) {
    return known->second;
  }
  const std::size_t lastSeparator = folder.find_last_of("\\/");
  std::string result =
      lastSeparator == std::string_view::npos
          ? AppendComponents(start, folder, matching)
          : AppendComponents(ResolveFolder(start, folder.substr(0, lastSeparator), matching),
                             folder.substr(lastSeparator + 1), matching);
  if (matching) folderNames.resolved.emplace(std::move(key), result);
  return result;
}

std::string Finished(std::string result, bool trailingSeparator) {
  if (trailingSeparator && !result.empty() && result.back() != '/') result += '/';
  if (result.empty()) result.push_back('.');  // not = ".": GCC 12 then warns falsely (-Wrestrict)
  return result;
}

// ResolvePath; with `listingKnowsAll`, a last name not on disk as written is looked up in its
// folder's listing alone.
std::string Resolve(std::string_view localPath, bool listingKnowsAll) {
  folderNames.lastReadFailure = {};
  std::string start;
  std::string_view rest = localPath;
  if (HasDrive(rest)) {
    start = DriveRoot(rest[0]);
    rest.remove_prefix(2);
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    start = "/";
  }
  const bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  const std::size_t lastSeparator = rest.find_last_of("\\/");
  if (trailingSeparator || lastSeparator == std::string_view::npos) {
    bool matching = true;
    return Finished(AppendComponents(start, rest, matching, listingKnowsAll), trailingSeparator);
  }

  // Folders are looked up once per process; only the last name is matched every time.
  bool matching = true;
  std::string folder = ResolveFolder(start, rest.substr(0, lastSeparator), matching);
  return Finished(AppendComponents(std::move(folder), rest.substr(lastSeparator + 1), matching,
                                   listingKnowsAll),
                  false);
}

}  // namespace

const FolderReadFailure& LastFolderReadFailure() { return folderNames.lastReadFailure; }

void NoteNameCreated(const std::string& hostPath) {
  auto [folder, name] = SplitHostPath(hostPath);
  auto cached = folderNames.listings.find(folder);
  if (cached != folderNames.listings.end()) cached->second.names.emplace(UpperCase(name), name);
}

void NoteNameRemoved(const std::string& hostPath) {
  auto [folder, name] = SplitHostPath(hostPath);
  auto cached = folderNames.listings.find(folder);
  if (cached == folderNames.listings.end()) return;
  auto& names = cached->second.names;
  auto entry = names.find(UpperCase(name));
  if (entry != names.end() && entry->second == name) names.erase(entry);
}

char UnmappedDrive(std::string_view localPath) {
  std::string root;
  return HasDrive(localPath) && !FindDriveRoot(localPath[0], root)
             ? platform::ToUpperAscii(localPath[0])
             : '\0';
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolutePath(std::string_view localPath) {
  return HasDrive(localPath) || (!localPath.empty() && IsSeparator(localPath[0]));
}

std::string ResolvePath(std::string_view localPath) { return Resolve(localPath, false); }

std::string ResolveOwnFilePath(std::string_view localPath) { return Resolve(localPath, true); }

}  // namespace platform
