/*
 * Changes and compares text byte by byte, folding ASCII letters only.
 */
#include "shared/console/text.h"

#include "platform/ascii.h"

namespace console {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// A digit or apostrophe also starts a new word: "mp3files" becomes "Mp3Files" and "o'neil's"
// becomes "O'Neil'S".
char* TitleCase(char* text) {
  bool inWord = false;
  for (char* p = text; *p != '\0'; ++p) {
    if (IsAsciiLetter(*p)) {
      *p = inWord ? platform::ToLowerAscii(*p) : platform::ToUpperAscii(*p);
      inWord = true;
    } else {
      inWord = false;
    }
  }
  return text;
}

std::optional<std::size_t> FindNoCase(std::string_view haystack, std::string_view needle) {
  // Without this test an empty needle would match at position 0.
  if (needle.empty() || needle.size() > haystack.size()) return std::nullopt;
  for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
    std::size_t i = 0;
    while (i < needle.size() &&
           platform::ToUpperAscii(haystack[start + i]) == platform::ToUpperAscii(needle[i])) {
      ++i;
    }
    // The whole needle matched, so the leftmost position wins.
    if (i == needle.size()) return start;
  }
  return std::nullopt;
}
}  // namespace console
