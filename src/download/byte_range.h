// The part of a file that a request's Range header asks for, when gangway sends the bytes itself.
// Only one range of bytes is answered; anything else (several ranges, another unit, text that is
// no range) is ignored, and the whole file goes out, as HTTP lets a server do.
//
// Results: ParseByteRange cannot fail; what it cannot use it answers as kWhole.
#pragma once

#include <cstdint>
#include <string_view>

namespace download {

enum class RangeKind {
  kWhole,          // no usable Range: the whole file, 200
  kPart,           // one satisfiable range: those bytes, 206
  kUnsatisfiable,  // a range that starts at or past the end, or a zero-length suffix: 416
};

struct ByteRange {
  RangeKind kind = RangeKind::kWhole;
  std::uint64_t first = 0;   // kPart: the first byte sent
  std::uint64_t length = 0;  // kPart: how many bytes, at least 1
};

// What `header` ("bytes=a-b", "bytes=a-", "bytes=-n") asks of a file of `size` bytes. The unit is
// "bytes" in any letter case; blanks may surround the value and the list's commas, never a
// number; empty list elements are skipped. A last byte past the end, or a suffix longer than the
// file, is cut to the file; numbers too large to hold count as the largest. A suffix of an empty
// file has no part to name and answers kWhole.
ByteRange ParseByteRange(std::string_view header, std::uint64_t size);

}  // namespace download
