// The Range header of a streamed download, read against a file of 1000 bytes (and an empty one):
// the part it names, a range that lies past the end, and every text that is no single byte range.
#include <gtest/gtest.h>

#include <cstdint>

#include "download/byte_range.h"

namespace {

using download::ByteRange;
using download::ParseByteRange;
using download::RangeKind;

constexpr RangeKind kWhole = RangeKind::kWhole;
constexpr RangeKind kPart = RangeKind::kPart;
constexpr RangeKind kPast = RangeKind::kUnsatisfiable;

TEST(ByteRange, ReadsOneRangeAndIgnoresEveryOtherText) {
  const struct {
    const char* header;
    std::uint64_t size;
    RangeKind kind;
    std::uint64_t first, length;
  } cases[] = {
      {"bytes=0-99", 1000, kPart, 0, 100},
      {"bytes=500-", 1000, kPart, 500, 500},
      {"bytes=-100", 1000, kPart, 900, 100},
      {"bytes=999-999", 1000, kPart, 999, 1},
      {"bytes=5-5000", 1000, kPart, 5, 995},               // the last byte cut to the file
      {"bytes=-5000", 1000, kPart, 0, 1000},               // a suffix longer than the file
      {"bytes=0-99999999999999999999999", 1000, kPart, 0, 1000},  // too large to hold
      {"bytes=-99999999999999999999999", 1000, kPart, 0, 1000},
      {"BYTES=1-2", 1000, kPart, 1, 2},                    // the unit in any letter case
      {" bytes=1-2\t", 1000, kPart, 1, 2},                 // blanks around the value
      {"bytes=1-2, ", 1000, kPart, 1, 2},                  // an empty list element
      {"bytes=, 1-2", 1000, kPart, 1, 2},
      {"bytes=1000-", 1000, kPast, 0, 0},                  // first byte at the size
      {"bytes=1000-2000", 1000, kPast, 0, 0},
      {"bytes=99999999999999999999999-", 1000, kPast, 0, 0},
      {"bytes=-0", 1000, kPast, 0, 0},                     // a zero-length suffix
      {"bytes=0-", 0, kPast, 0, 0},                        // an empty file has no first byte
      {"bytes=-5", 0, kWhole, 0, 0},                       // ...and no last five to name
      {"bytes=5-2", 1000, kWhole, 0, 0},                   // last before first
      {"bytes=0-1,5-6", 1000, kWhole, 0, 0},               // several ranges
      {"bytes=0-1,0-1", 1000, kWhole, 0, 0},
      {"items=0-1", 1000, kWhole, 0, 0},                   // another unit
      {"bytes 0-1", 1000, kWhole, 0, 0},
      {"bytes=", 1000, kWhole, 0, 0},
      {"bytes=-", 1000, kWhole, 0, 0},
      {"bytes=1", 1000, kWhole, 0, 0},
      {"bytes=--5", 1000, kWhole, 0, 0},                   // negatives
      {"bytes=-5-10", 1000, kWhole, 0, 0},
      {"bytes=-1-", 1000, kWhole, 0, 0},
      {"bytes=+1-2", 1000, kWhole, 0, 0},
      {"bytes=0 -99", 1000, kWhole, 0, 0},                 // blanks inside a range
      {"bytes=0- 99", 1000, kWhole, 0, 0},
      {"bytes = 0-99", 1000, kWhole, 0, 0},
      {"bytes=0x10-20", 1000, kWhole, 0, 0},
      {"bytes=1-2-3", 1000, kWhole, 0, 0},
      {"", 1000, kWhole, 0, 0},
  };
  for (const auto& c : cases) {
    const ByteRange range = ParseByteRange(c.header, c.size);
    EXPECT_EQ(range.kind, c.kind) << '"' << c.header << '"';
    if (c.kind == kPart) {
      EXPECT_EQ(range.first, c.first) << c.header;
      EXPECT_EQ(range.length, c.length) << c.header;
    }
  }
}

}  // namespace
