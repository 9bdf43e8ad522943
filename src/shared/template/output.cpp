// Bounded line output; the one place where an expanded line is cut.
#include "shared/template/output.h"

#include <array>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shared/escape/escape.h"

namespace tmpl {
namespace {

// `keep` (below the length of `text`), moved back to the first byte of the UTF-8 character it
// falls in, so that the head of that length ends with whole characters.
std::size_t Utf8Boundary(std::string_view text, std::size_t keep) {
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

// Length of the head of `text` that can stand on its own within `room` characters (fewer than
// the text has): an entity ("&" up to ";") that would be split is left out whole, and so is a CR
// whose LF does not fit and, with `wholeUtf8`, a character whose bytes do not all fit.
std::size_t WholePrefix(std::string_view text, std::size_t room, bool wholeUtf8) {
  std::size_t keep = wholeUtf8 ? Utf8Boundary(text, room) : room;
  if (keep > 0 && text[keep - 1] == '\r' && text[keep] == '\n') --keep;
  std::size_t lookBack = keep < escape::kMaxEntityLength ? keep : escape::kMaxEntityLength;
  for (std::size_t i = keep; i > keep - lookBack; --i) {
    char c = text[i - 1];
    if (c == ';') break;
    if (c == '&') return i - 1;
  }
  return keep;
}

// The number of decimal digits of `value`. 1233 / 4096 is just above log10(2), so the bit
// length gives the count or one less; a comparison with the power of ten settles which.
int DecimalDigits(std::uint64_t value) {
  static constexpr auto kPowers = [] {
    std::array<std::uint64_t, kUnsignedDigits> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  const std::uint64_t nonZero = value | 1;  // 0 has one digit, as 1 has
  const int estimate = (std::bit_width(nonZero) * 1233) >> 12;
  return estimate + (nonZero >= kPowers[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

}  // namespace

char* FormatUnsigned(char* at, std::uint64_t value, int minDigits) {
  // "00" to "99": two digits per division instead of one.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  constexpr int kMaxDigits = static_cast<int>(kUnsignedDigits);
  int width = DecimalDigits(value);
  if (minDigits > width) width = minDigits < kMaxDigits ? minDigits : kMaxDigits;
  char* const end = at + width;
  char* first = end;
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, kPairs + 2 * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  while (first > at) *--first = '0';
  return end;
}

LineWriter::LineWriter(char* buffer, std::size_t size, bool wholeUtf8)
    : buffer_(buffer), capacity_(size - 3), wholeUtf8_(wholeUtf8) {
  buffer_[0] = '\0';
}

void LineWriter::AppendCut(std::string_view text) {
  if (cut_) return;
  std::size_t length = WholePrefix(text, capacity_ - length_, wholeUtf8_);
  cut_ = true;
  std::memcpy(buffer_ + length_, text.data(), length);
  length_ += length;
}

void LineWriter::AppendVerbatimCut(std::string_view text) {
  if (cut_) return;
  std::size_t room = capacity_ - length_;
  if (wholeUtf8_) room = Utf8Boundary(text, room);
  cut_ = true;
  std::memcpy(buffer_ + length_, text.data(), room);
  length_ += room;
}

void LineWriter::AppendUnsigned(std::uint64_t value, int minDigits) {
  char digits[kUnsignedDigits];
  char* end = FormatUnsigned(digits, value, minDigits);
  Append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void LineWriter::AppendFormat(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length < 0) return;
  std::size_t size = static_cast<std::size_t>(length);
  Append(std::string_view(text, size < sizeof text ? size : sizeof text - 1));
}

void LineWriter::TakeBackLineEnd() {
  if (cut_ || length_ < 2) return;
  if (buffer_[length_ - 2] == '\r' && buffer_[length_ - 1] == '\n') length_ -= 2;
}

void LineWriter::EndLine() {
  if (length_ > 0) {
    buffer_[length_++] = '\r';
    buffer_[length_++] = '\n';
  }
  buffer_[length_] = '\0';
}

}  // namespace tmpl
