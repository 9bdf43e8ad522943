// Every escape of text that reaches a page or an answer, for every program, one function per
// place where the text stands: HTML text from the file base (bytes mapped through the operator's
// CharMap, then copied, dropped or written as entities), URL text in a link (the few bytes that
// break one), and request text echoed back: in a double-quoted attribute, anywhere in markup, or
// as a query-string value. Page code never escapes by hand.
//
// Results: nothing here fails: a text that does not fit is cut, between whole forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace escape {

// ---- Text from the file base, with the limits of the template variables -----------------------

// Shown in place of an HTML text of which nothing is left.
inline constexpr char kNoDescription[] = "No description available";
// Longest HTML form of one byte ("&frac14;").
inline constexpr int kMaxEntityLength = 8;

// How the HTML encoder reads the BBS's 8-bit character set: the operator's CharMap (256
// entries) and CHARALLOWHIBIT (when false, bytes from 128 up are dropped before the map); or,
// for a page in UTF-8 (CHARSET=UTF-8), bytes from 128 up as their code page 437 characters in
// UTF-8, which neither CHARALLOWHIBIT nor CharMap touches. Bytes below 128 follow CharMap in
// either case. A text that is in UTF-8 already (a visitor's words echoed on such a page) keeps its
// bytes from 128 up as they are (`textInUtf8`).
struct CharRules {
  const std::uint8_t* charMap;
  bool allowHighBit;
  bool utf8 = false;
  bool textInUtf8 = false;
};

// True when `text` is well-formed UTF-8: every sequence has the length its lead byte names, with
// no overlong form, surrogate or code point above U+10FFFF.
bool IsUtf8(std::string_view text);

// The HTML form of one byte under the rules: empty, the byte, an entity, or a character in UTF-8.
const char* EncodeHtmlChar(std::uint8_t byte, const CharRules& rules);
// The character that the byte's HTML form stands for, in UTF-8 (empty for a dropped byte): what
// a script that writes text, not markup, into a page shows for the byte.
std::string CharText(std::uint8_t byte, const CharRules& rules);
// Encodes `text` into `buffer` (limit + 3 bytes, at least 25): whole byte forms while fewer than
// limit - 5 characters are written; kNoDescription when nothing is written. Returns `buffer`.
char* EncodeHtmlText(char* buffer, std::uint16_t limit, const char* text, const CharRules& rules);
// EncodeHtmlText for a text that ends at its end or at its first NUL, whichever comes first;
// returns the NUL-terminated result in `buffer` with its length.
std::string_view EncodeHtml(char* buffer, std::uint16_t limit, std::string_view text,
                            const CharRules& rules);

// Appends the HTML form of every byte of `text`, NULs included (as dropped bytes), without a
// limit: for text longer than any variable's, such as an archive's description member.
void AppendHtmlForms(std::string& out, std::string_view text, const CharRules& rules);
// The same forms written at `out`, which has room for kMaxEntityLength * (text.size() + 1)
// bytes; returns the end of what was written.
char* WriteHtmlForms(char* out, std::string_view text, const CharRules& rules);

// The characters of `text`, which must be well-formed UTF-8, as code page 437 bytes: each one
// that code page lacks as "?". For a page that is not in UTF-8, which writes the BBS's bytes.
std::string Utf8ToCp437(std::string_view text);

// The escaped form of one byte in a link: space " # % < > as %XX, every other byte unchanged.
const char* EncodeUrlChar(std::uint8_t byte);
// Escapes `text` into `buffer` (`limit` bytes): whole byte forms while fewer than limit - 5
// characters are written. Returns `buffer`, empty for an empty text.
char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text);
// EncodeUrlText for a text that ends at its end or at its first NUL, whichever comes first;
// returns the NUL-terminated result in `buffer` with its length.
std::string_view EncodeUrl(char* buffer, std::uint16_t limit, std::string_view text);
// EncodeUrl and EncodeUrlText for a link on a page of the rules: on a page in UTF-8 the bytes
// from 128 up are written as %XX too, since such a page cannot hold them as they are (the link
// still names the file by its bytes); otherwise as above.
std::string_view EncodeUrl(char* buffer, std::uint16_t limit, std::string_view text,
                           const CharRules& rules);
char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text, const CharRules& rules);

// ---- Request text echoed into a page ---------------------------------------------------------
// Each writes only whole forms into the `size` bytes of `buffer` (the NUL included), stopping
// before the first form that does not fit, and returns `buffer`.

// Longest form of one byte below ("&quot;").
inline constexpr std::size_t kMaxEchoForm = 6;

// For the value of a double-quoted attribute: & < > " as entities, all else unchanged.
char* EncodeAttributeText(char* buffer, std::size_t size, const char* text);
// For text that a page may put anywhere, in markup or in an attribute value with either quote:
// & < > " ' as entities, all else unchanged.
char* EncodeMarkupText(char* buffer, std::size_t size, const char* text);
// For a query-string value: every byte but an ASCII letter or digit as "%" and two upper-case
// hexadecimal digits.
char* EncodeQueryText(char* buffer, std::size_t size, const char* text);

// ---- JSON ----------------------------------------------------------------------------------

// Appends `text` as a JSON string, quotes included: '"' and '\' with a backslash, controls, DEL
// and < > & as \u00XX; a text in UTF-8 keeps its bytes from 128 up, any other is taken as code
// page 437 and written in UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace escape
