// The encoders through which every inserted text reaches a page: HTML text (bytes mapped through
// the operator's CharMap, then copied, dropped or written as entities), URL text (the few bytes
// that break a link), and the two forms of the search text used by the search form and its links.
// All escaping of page output happens here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tmpl {

// Shown in place of an HTML text of which nothing is left.
inline constexpr char kNoDescription[] = "No description available";
// Longest HTML form of one byte ("&frac14;").
inline constexpr int kMaxEntityLength = 8;

// The HTML form of one byte after CHARALLOWHIBIT and CharMap: empty, the byte, or an entity.
const char* EncodeHtmlChar(std::uint8_t byte);
// Encodes `text` into `buffer` (limit + 3 bytes, at least 25): whole byte forms while fewer than
// limit - 5 characters are written; kNoDescription when nothing is written. Returns `buffer`.
char* EncodeHtmlText(char* buffer, std::uint16_t limit, const char* text);
// EncodeHtmlText for a text that ends at its end or at its first NUL, whichever comes first;
// returns the NUL-terminated result in `buffer` with its length.
std::string_view EncodeHtml(char* buffer, std::uint16_t limit, std::string_view text);

// The escaped form of one byte in a link: space " # % < > as %XX, every other byte unchanged.
const char* EncodeUrlChar(std::uint8_t byte);
// Escapes `text` into `buffer` (`limit` bytes): whole byte forms while fewer than limit - 5
// characters are written. Returns `buffer`, empty for an empty text.
char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text);
// EncodeUrlText for a text that ends at its end or at its first NUL, whichever comes first;
// returns the NUL-terminated result in `buffer` with its length.
std::string_view EncodeUrl(char* buffer, std::uint16_t limit, std::string_view text);

// Writes `text` for a double-quoted attribute value: & < > " as entities, all else unchanged.
// Only whole forms are written into the `size` bytes of `buffer`. Returns `buffer`.
char* EncodeAttributeText(char* buffer, std::size_t size, const char* text);
// Writes `text` as a query-string value: every byte but an ASCII letter or digit as "%" and two
// upper-case hexadecimal digits. Only whole forms fit into the `size` bytes. Returns `buffer`.
char* EncodeQueryText(char* buffer, std::size_t size, const char* text);

}  // namespace tmpl
