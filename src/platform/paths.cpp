// Local BBS paths to host paths: drive mapping, both separators, names matched without case.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/ascii.h"
#include "platform/folder_names.h"
#include "platform/platform.h"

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

std::string UpperCase(std::string text) {
  for (char& c : text) c = platform::ToUpperAscii(c);
  return text;
}

// Reads a folder's names. A folder that is not there has none; any other failure (a folder the
// process may not read, or one whose entries it cannot represent) is an error of its own, not an
// empty folder, and is reported on the diagnostic sink.
FolderListing ReadFolder(const FolderNames::Known& known, const std::string& directory) {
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
    known.diagnostics(ProgramName() + ": cannot read the folder " + host + ": " +
                      std::strerror(listing.error) + "\n");
  }
  return listing;
}

FolderListing& ListFolder(FolderNames::Known& known, const std::string& directory) {
  auto cached = known.listings.find(directory);
  if (cached != known.listings.end()) return cached->second;
  return known.listings.emplace(directory, ReadFolder(known, directory)).first->second;
}

// The entry of a directory whose name equals the component without regard to ASCII case.
bool FindNoCaseEntry(FolderNames::Known& known, const std::string& directory,
                     const std::string& component, std::string& found) {
  const FolderListing& listing = ListFolder(known, directory);
  if (listing.error != 0) {
    known.lastReadFailure = {directory, listing.error};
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
struct CommonSpellings {
  std::string lower, upper;
};

CommonSpellings CommonSpellingsOf(const std::string& component) {
  CommonSpellings spellings{component, component};
  for (char& c : spellings.lower) c = platform::ToLowerAscii(c);
  for (char& c : spellings.upper) c = platform::ToUpperAscii(c);
  return spellings;
}

bool FindCommonSpelling(const std::string& directory, const std::string& component,
                        std::string& found) {
  const CommonSpellings spellings = CommonSpellingsOf(component);
  for (const std::string* spelling : {&spellings.lower, &spellings.upper}) {
    if (*spelling != component && Exists(directory + *spelling)) {
      found = *spelling;
      return true;
    }
  }
  return false;
}

// The spelling on disk of a component that does not exist as written: the common spellings
// first, then the folder's listing; with `listingKnowsAll`, the listing alone.
bool FindOtherSpelling(FolderNames::Known& known, const std::string& directory,
                       const std::string& component, bool listingKnowsAll, std::string& found) {
  return (!listingKnowsAll && FindCommonSpelling(directory, component, found)) ||
         FindNoCaseEntry(known, directory, component, found);
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// Appends the components of a local path to a host path, each spelled as it exists on disk. Once a
// component is missing, `matching` turns off: the ones below it cannot exist either and are kept
// as written. `listingKnowsAll` as for FindOtherSpelling.
std::string AppendComponents(FolderNames::Known& known, std::string result, std::string_view rest,
                             bool& matching, bool listingKnowsAll = false) {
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
      if (FindOtherSpelling(known, result, component, listingKnowsAll, found)) {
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
std::string ResolveFolder(FolderNames::Known& known, const std::string& start,
                          std::string_view folder, bool& matching) {
  std::string key = start;
  key += '\0';
  key.append(folder);
  if (auto found = known.resolved.find(key); found != known.resolved.end()) return found->second;
  const std::size_t lastSeparator = folder.find_last_of("\\/");
  std::string result =
      lastSeparator == std::string_view::npos
          ? AppendComponents(known, start, folder, matching)
          : AppendComponents(known,
                             ResolveFolder(known, start, folder.substr(0, lastSeparator), matching),
                             folder.substr(lastSeparator + 1), matching);
  if (matching) known.resolved.emplace(std::move(key), result);
  return result;
}

std::string Finished(std::string result, bool trailingSeparator) {
  if (trailingSeparator && !result.empty() && result.back() != '/') result += '/';
  if (result.empty()) result.push_back('.');  // not = ".": GCC 12 then warns falsely (-Wrestrict)
  return result;
}

// ResolvePath; with `listingKnowsAll`, a last name not on disk as written is looked up in its
// folder's listing alone.
// Splits a local path into the host folder it starts from (a drive's root, the root, or empty
// for the current folder) and the rest.
std::string_view SplitStart(std::string_view localPath, std::string& start) {
  if (HasDrive(localPath)) {
    start = DriveRoot(localPath[0]);
    return localPath.substr(2);
  }
  start.clear();
  if (!localPath.empty() && IsSeparator(localPath[0])) start.push_back('/');
  return localPath;
}

std::string Resolve(FolderNames::Known& known, std::string_view localPath, bool listingKnowsAll) {
  known.lastReadFailure = {};
  std::string start;
  const std::string_view rest = SplitStart(localPath, start);
  const bool trailingSeparator = !rest.empty() && IsSeparator(rest.back());
  const std::size_t lastSeparator = rest.find_last_of("\\/");
  if (trailingSeparator || lastSeparator == std::string_view::npos) {
    bool matching = true;
    return Finished(AppendComponents(known, start, rest, matching, listingKnowsAll),
                    trailingSeparator);
  }

  // Folders are looked up once; only the last name is matched every time.
  bool matching = true;
  std::string folder = ResolveFolder(known, start, rest.substr(0, lastSeparator), matching);
  return Finished(AppendComponents(known, std::move(folder), rest.substr(lastSeparator + 1),
                                   matching, listingKnowsAll),
                  false);
}

// Opens `folder + name` with the flags; true when it opened or failed for a reason other than
// the name being absent, which ends the search for spellings.
bool TryOpen(const std::string& folder, const std::string& name, int flags, int& fd,
             std::string& host) {
  host = folder + name;
  fd = ::open(host.c_str(), flags | O_CLOEXEC);
  return fd >= 0 || errno != ENOENT;
}

// The last name of an existing file, opened in each spelling in the order ResolvePath looks for
// them: as written, lower case, upper case, then as the folder's listing has it.
int OpenLastName(FolderNames::Known& known, const std::string& folder, const std::string& name,
                 int flags, std::string& host) {
  int fd = -1;
  if (TryOpen(folder, name, flags, fd, host)) return fd;
  const CommonSpellings spellings = CommonSpellingsOf(name);
  for (const std::string* spelling : {&spellings.lower, &spellings.upper}) {
    if (*spelling != name && TryOpen(folder, *spelling, flags, fd, host)) return fd;
  }
  std::string found;
  if (FindNoCaseEntry(known, folder, name, found) && found != name && found != spellings.lower &&
      found != spellings.upper) {
    TryOpen(folder, found, flags, fd, host);
    return fd;
  }
  host = folder + name;
  errno = ENOENT;
  return -1;
}

// OpenExisting under the lock.
int OpenNamed(FolderNames::Known& known, std::string_view localPath, int flags, std::string& host) {
  std::string start;
  const std::string_view rest = SplitStart(localPath, start);
  const std::size_t lastSeparator = rest.find_last_of("\\/");
  const std::string_view name =
      lastSeparator == std::string_view::npos ? rest : rest.substr(lastSeparator + 1);
  if (name.empty() || name == "." || name == "..") {
    host = Resolve(known, localPath, false);
    return ::open(host.c_str(), flags | O_CLOEXEC);
  }
  bool matching = true;
  std::string folder = lastSeparator == std::string_view::npos
                           ? start
                           : ResolveFolder(known, start, rest.substr(0, lastSeparator), matching);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!matching) {
    host = folder + std::string(name);
    errno = ENOENT;
    return -1;
  }
  return OpenLastName(known, folder, std::string(name), flags, host);
}

}  // namespace

int OpenExisting(FolderNames& names, std::string_view localPath, int flags, std::string& host,
                 FolderReadFailure& unread) {
  FolderNames::Known& known = names.known();
  const std::lock_guard<std::mutex> hold(known.lock);
  known.lastReadFailure = {};
  const int fd = OpenNamed(known, localPath, flags, host);
  const int error = errno;  // for the caller's report of a failed open
  unread = known.lastReadFailure;
  errno = error;
  return fd;
}

FolderNames::FolderNames(ByteSink diagnostics)
    : known_(std::make_unique<Known>(std::move(diagnostics))) {}

FolderNames::~FolderNames() = default;

void NoteNameCreated(FolderNames& names, const std::string& hostPath) {
  auto [folder, name] = SplitHostPath(hostPath);
  const std::lock_guard<std::mutex> hold(names.known().lock);
  auto& listings = names.known().listings;
  auto cached = listings.find(folder);
  if (cached != listings.end()) cached->second.names.emplace(UpperCase(name), name);
}

void NoteNameRemoved(FolderNames& names, const std::string& hostPath) {
  auto [folder, name] = SplitHostPath(hostPath);
  const std::lock_guard<std::mutex> hold(names.known().lock);
  auto& listings = names.known().listings;
  auto cached = listings.find(folder);
  if (cached == listings.end()) return;
  auto& entries = cached->second.names;
  auto entry = entries.find(UpperCase(name));
  if (entry != entries.end() && entry->second == name) entries.erase(entry);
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

std::string ResolvePath(FolderNames& names, std::string_view localPath) {
  FolderReadFailure unread;
  return ResolvePath(names, localPath, unread);
}

std::string ResolvePath(FolderNames& names, std::string_view localPath, FolderReadFailure& unread) {
  FolderNames::Known& known = names.known();
  const std::lock_guard<std::mutex> hold(known.lock);
  std::string host = Resolve(known, localPath, false);
  unread = known.lastReadFailure;
  return host;
}

std::string ResolveOwnFilePath(FolderNames& names, std::string_view localPath,
                               FolderReadFailure& unread) {
  FolderNames::Known& known = names.known();
  const std::lock_guard<std::mutex> hold(known.lock);
  std::string host = Resolve(known, localPath, true);
  unread = known.lastReadFailure;
  return host;
}

}  // namespace platform
