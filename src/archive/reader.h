// What an archive holds, read without unpacking it: the headers of its members (name, size,
// date, encryption) and the text of its description member, FILE_ID.DIZ or DESC.SDI. This is the
// only code that calls libarchive. It reads through callbacks of its own from an open file or
// from memory, writes nothing anywhere, starts no program, and stops at our limits: at most
// kMaxListedMembers members kept, kMaxDescriptionBytes of description text, no member data read
// but the description's, and a deadline checked before every block of the archive it reads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace archives {

// Members kept for listing; those after them are only counted.
inline constexpr std::size_t kMaxListedMembers = 5000;
// Bytes of the description member read and kept, whatever its size inside the archive.
inline constexpr std::size_t kMaxDescriptionBytes = 64 * 1024;
// Bytes of a member's name kept: nothing shows more, and a hostile name may be megabytes long.
inline constexpr std::size_t kMaxNameBytes = 1024;

using Deadline = std::chrono::steady_clock::time_point;

// How a reading ended. Whatever it was, the members read until then are kept.
enum class Ending {
  kComplete,       // every member was read
  kNotAnArchive,   // no format that is read here recognised the bytes
  kDamaged,        // the bytes stopped making sense: truncated, damaged or unreadable
  kEncryptedList,  // the list of members is itself encrypted
  kTimeUp,         // the deadline passed before the end
};

// The description member and how much of it could be read.
enum class Description {
  kNone,       // the archive has none (among the members read)
  kWhole,      // its text is all there
  kCut,        // it is longer: its first kMaxDescriptionBytes are there
  kEncrypted,  // it is encrypted: no text
  kDamaged,    // its data could not be read whole: what came before the damage is there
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
};

// An archive's bytes: an open file of a known size, or memory; either outlives the reading.
class Source {
 public:
  static Source OfFile(platform::File& file, std::uint64_t size);
  static Source OfMemory(std::span<const std::uint8_t> bytes);

  std::uint64_t Size() const { return size_; }
  // Copies up to `count` bytes from `offset` into `buffer`: the count copied (0 at the end), or
  // -1 when the file cannot be read.
  long ReadAt(void* buffer, std::size_t count, std::uint64_t offset) const;

 private:
  Source(platform::File* file, const std::uint8_t* memory, std::uint64_t size)
      : file_(file), memory_(memory), size_(size) {}

  platform::File* file_;
  const std::uint8_t* memory_;
  std::uint64_t size_;
};

// True for the names of the description members: FILE_ID.DIZ and DESC.SDI at the archive's top
// (also as "./FILE_ID.DIZ"), in any letter case.
bool IsDescriptionName(std::string_view name);

// Reads the members' headers and the description of the archive in `source` until its end, the
// first damage or `deadline`, whichever comes first. FILE_ID.DIZ is preferred to DESC.SDI; of
// each, the first. Never fails: how it ended is in the result.
[[nodiscard]] Contents ReadContents(const Source& source, Deadline deadline);

}  // namespace archives
