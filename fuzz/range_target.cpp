// A download's Range header: the input is the file's size in decimal, a line feed, and the
// header. Whatever the header, a part lies inside the file and holds at least one byte, and
// blanks around the value change nothing.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "download/byte_range.h"
#include "support.h"

namespace {

std::uint64_t ReadSize(std::string_view digits) {
  std::uint64_t size = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    if (size > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) break;
    size = size * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  if (newline == std::string_view::npos) return 0;
  const std::uint64_t fileSize = ReadSize(input.substr(0, newline));
  const std::string_view header = input.substr(newline + 1);
  const download::ByteRange range = download::ParseByteRange(header, fileSize);
  if (range.kind == download::RangeKind::kPart) {
    FUZZ_CHECK(range.length >= 1);
    FUZZ_CHECK(range.first < fileSize);
    FUZZ_CHECK(range.length <= fileSize - range.first);
  }
  const std::string padded = " \t" + std::string(header) + "\t ";
  const download::ByteRange again = download::ParseByteRange(padded, fileSize);
  FUZZ_CHECK(again.kind == range.kind && again.first == range.first &&
             again.length == range.length);
  return 0;
}
