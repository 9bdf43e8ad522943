// Bounded output of one expanded line. Text that does not fit is cut at the limit, never in the
// middle of an entity or a CR LF pair (nor, on a page in UTF-8, of a character's bytes), and
// nothing is appended after a cut, so an overlong line stays well-formed. Room for the closing
// CR LF and NUL is always kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tmpl {

// Room for the decimal form of any 64-bit number.
inline constexpr std::size_t kUnsignedDigits = 20;

// Writes `value` in decimal at `at` with at least `minDigits` (at most kUnsignedDigits) digits,
// zeros in front, as "%.*u" does. Returns the end of the digits.
char* FormatUnsigned(char* at, std::uint64_t value, int minDigits = 1);

class LineWriter {
 public:
  // Writes into `buffer` of `size` bytes (at least 3): up to size - 3 characters of text. With
  // `wholeUtf8`, a cut never falls between the bytes of one UTF-8 character.
  LineWriter(char* buffer, std::size_t size, bool wholeUtf8 = false);

  // Appends the text, or as much of it as fits (see above).
  void Append(std::string_view text) {
    if (!cut_ && text.size() <= capacity_ - length_) {
      std::memcpy(buffer_ + length_, text.data(), text.size());
      length_ += text.size();
    } else {
      AppendCut(text);
    }
  }
  // Appends the template's own text, cut exactly at the limit as if it were appended one
  // character at a time: no entity or line end is looked for in the operator's text.
  void AppendVerbatim(std::string_view text) {
    if (!cut_ && text.size() <= capacity_ - length_) {
      std::memcpy(buffer_ + length_, text.data(), text.size());
      length_ += text.size();
    } else {
      AppendVerbatimCut(text);
    }
  }
  void AppendChar(char c) { AppendVerbatim(std::string_view(&c, 1)); }
  // Appends `value` as FormatUnsigned writes it.
  void AppendUnsigned(std::uint64_t value, int minDigits = 1);
  // Appends printf-formatted text of at most 511 characters.
  void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Removes a CR LF pair that ends the text so far, unless the text was cut.
  void TakeBackLineEnd();

  std::size_t Length() const { return length_; }
  // True once text has been cut: whatever is appended from then on is dropped.
  bool Cut() const { return cut_; }
  // Ends the text: CR LF when any text was appended, then the NUL.
  void EndLine();

 private:
  // Append and AppendVerbatim for text that does not fit, or any text once the line is cut.
  void AppendCut(std::string_view text);
  void AppendVerbatimCut(std::string_view text);

  char* buffer_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool cut_ = false;
  bool wholeUtf8_;
};

}  // namespace tmpl
