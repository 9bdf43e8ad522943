// What the archive reader finds in an archive, in the terms the pages show it: the members'
// headers, the description member's text and how the reading ended; and which file names are
// archives that it reads. Nothing here calls libarchive, so the template engine and the page
// writers use these without linking it (reader.h does the reading).
//
// Results: nothing here fails; a name either is or is not one of the names asked about.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archives {

// Members kept for listing; those after them are only counted.
inline constexpr std::size_t kMaxListedMembers = 5000;
// Bytes of the description member read and kept, whatever its size inside the archive.
inline constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;
// Bytes of a member's name kept: nothing shows more, and a hostile name may be megabytes long.
inline constexpr std::size_t kMaxNameBytes = 1024;
// Memory one reading may map beside what the process holds, whatever the archive claims
// (dictionaries, directories, header tables): with the page written from it, a contents page
// raises a process's memory by 16 MB at the most.
inline constexpr std::uint64_t kReadingMemory = 12 << 20;

// What one reading may spend. A ZIP whose central directory can be believed is listed from that
// directory alone, which costs little whatever it holds; any other archive may have to be
// unpacked as far as its last member to be listed, and may be given less time.
struct Limits {
  std::chrono::milliseconds directoryZip;  // a ZIP listed from its central directory
  std::chrono::milliseconds other;         // every other archive
  std::uint64_t memory = kReadingMemory;
};

// How a reading ended. Whatever it was, the members read until then are kept.
enum class Ending {
  kComplete,       // every member was read
  kNotAnArchive,   // no format that is read here recognised the bytes
  kDamaged,        // the bytes stopped making sense: truncated, damaged or unreadable
  kEncryptedList,  // the list of members is itself encrypted
  kTimeUp,         // the deadline passed before the end
  kOutOfMemory,    // reading on needed more memory than Limits::memory
  kBusy,           // not read: as many archives as may be read at once were being read
};

// The description member and how much of it could be read.
enum class Description {
  kNone,         // the archive has none (among the members read)
  kWhole,        // its text is all there
  kCut,          // it is longer: its first kMaxDescriptionBytes are there
  kEncrypted,    // it is encrypted: no text
  kDamaged,      // its data could not be read to the end (damage, or the deadline): what came
                 // before is there
  kOutOfMemory,  // unpacking its data needed more memory than Limits::memory: what came before
                 // is there
};

struct Member {
  std::string name;                 // as stored, cut at kMaxNameBytes
  std::uint64_t size = 0;           // unpacked bytes
  bool sizeKnown = false;
  std::int64_t modified = 0;        // seconds since 1 January 1970, UTC
  bool modifiedKnown = false;
  bool folder = false;
  bool encrypted = false;
};

struct Contents {
  Ending ending = Ending::kComplete;
  std::vector<Member> members;      // the first kMaxListedMembers members, in archive order
  std::uint64_t memberCount = 0;    // every member read, listed or not
  std::uint64_t encryptedCount = 0; // of those, the members whose data is encrypted
  Description description = Description::kNone;
  std::string descriptionName;      // the member's name, as stored
  std::string descriptionText;      // its bytes, at most kMaxDescriptionBytes
  std::string format;               // libarchive's name for the format, when it knew one
  std::string diagnostic;           // libarchive's last complaint, for the error log only
  std::string suspicion;            // what the archive claimed and was not believed, for the log
  std::chrono::milliseconds timeAllowed{0};  // the limit this reading had (for kTimeUp's note)
};

// True when the extension of `fileName` (ASCII case ignored) is that of an archive format the
// reader takes: .zip .jar .lzh .lha .rar .7z .cab .tar .tgz .taz .tbz .tbz2 .txz .tlz .tzst
// .iso .cpio .xar, and .tar followed by .gz .z .bz2 .xz .lz .lzma .zst or .lz4.
bool IsArchiveName(std::string_view fileName);

// True for the names of the description members: FILE_ID.DIZ and DESC.SDI at the archive's top
// (also as "./FILE_ID.DIZ"), in any letter case.
bool IsDescriptionName(std::string_view name);
// True for FILE_ID.DIZ by the same rule.
bool IsFileIdDiz(std::string_view name);

}  // namespace archives
