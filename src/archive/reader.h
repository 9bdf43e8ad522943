// What an archive holds, read without unpacking it: the headers of its members (name, size,
// date, encryption) and the text of its description member, FILE_ID.DIZ or DESC.SDI, as
// contents.h describes them. This is the only code that calls libarchive. It reads through
// callbacks of its own from an open file or from memory, writes nothing anywhere, starts no
// program, and stops at our limits: at most kMaxListedMembers members kept, kMaxDescriptionBytes
// of description text, no member data read but the description's, no more memory than
// Limits::memory, and a deadline checked before every slice of the archive that libarchive is
// handed.
//
// Results: ReadContents never fails: how the reading ended is part of the Contents it gives;
// Source::ReadAt gives a count of bytes, or -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "archive/contents.h"
#include "platform/platform.h"

namespace archives {

// An archive's bytes: an open file of a known size, or memory; either outlives the reading.
class Source {
 public:
  static Source OfFile(platform::File& file, std::uint64_t size);
  static Source OfMemory(std::span<const std::uint8_t> bytes);

  std::uint64_t Size() const { return size_ - start_; }
  // Copies up to `count` bytes from `offset` into `buffer`: the count copied (0 at the end), or
  // -1 when the file cannot be read.
  long ReadAt(void* buffer, std::size_t count, std::uint64_t offset) const;
  // The bytes from `start` on (at most Size()), as a source of their own.
  Source After(std::uint64_t start) const;

 private:
  Source(platform::File* file, const std::uint8_t* memory, std::uint64_t size)
      : file_(file), memory_(memory), size_(size) {}

  platform::File* file_;
  const std::uint8_t* memory_;
  std::uint64_t size_;
  std::uint64_t start_ = 0;
};

// Reads the members' headers and the description of the archive in `source` until its end, the
// first damage, or a limit, whichever comes first: the time that `limits` gives an archive of its
// kind, counted from now, or its memory. FILE_ID.DIZ is preferred to DESC.SDI; of each, the
// first. Never fails: how it ended is in the result.
[[nodiscard]] Contents ReadContents(const Source& source, const Limits& limits);

}  // namespace archives
