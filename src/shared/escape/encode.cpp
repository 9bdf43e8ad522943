// HTML and URL encoders. The HTML forms of all 256 bytes, and the UTF-8 forms of the upper 128,
// are fixed at compile time; only the operator's CharMap, CHARALLOWHIBIT and CHARSET decide which
// of them a byte gets.
#include "shared/escape/escape.h"

#include "shared/escape/cp437.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

namespace escape {
namespace {

// HTML 4 names of ISO 8859-1 characters 160 to 255, in code order.
constexpr const char* kLatin1Entities[96] = {
    "&nbsp;",   "&iexcl;",  "&cent;",   "&pound;",  "&curren;", "&yen;",    "&brvbar;", "&sect;",
    "&uml;",    "&copy;",   "&ordf;",   "&laquo;",  "&not;",    "&shy;",    "&reg;",    "&macr;",
    "&deg;",    "&plusmn;", "&sup2;",   "&sup3;",   "&acute;",  "&micro;",  "&para;",   "&middot;",
    "&cedil;",  "&sup1;",   "&ordm;",   "&raquo;",  "&frac14;", "&frac12;", "&frac34;", "&iquest;",
    "&Agrave;", "&Aacute;", "&Acirc;",  "&Atilde;", "&Auml;",   "&Aring;",  "&AElig;",  "&Ccedil;",
    "&Egrave;", "&Eacute;", "&Ecirc;",  "&Euml;",   "&Igrave;", "&Iacute;", "&Icirc;",  "&Iuml;",
    "&ETH;",    "&Ntilde;", "&Ograve;", "&Oacute;", "&Ocirc;",  "&Otilde;", "&Ouml;",   "&times;",
    "&Oslash;", "&Ugrave;", "&Uacute;", "&Ucirc;",  "&Uuml;",   "&Yacute;", "&THORN;",  "&szlig;",
    "&agrave;", "&aacute;", "&acirc;",  "&atilde;", "&auml;",   "&aring;",  "&aelig;",  "&ccedil;",
    "&egrave;", "&eacute;", "&ecirc;",  "&euml;",   "&igrave;", "&iacute;", "&icirc;",  "&iuml;",
    "&eth;",    "&ntilde;", "&ograve;", "&oacute;", "&ocirc;",  "&otilde;", "&ouml;",   "&divide;",
    "&oslash;", "&ugrave;", "&uacute;", "&ucirc;",  "&uuml;",   "&yacute;", "&thorn;",  "&yuml;"};

// The form of one byte, NUL-terminated, and its length. A text encoder copies all N characters of
// each form (those past its length are overwritten by the next form or the NUL): one fixed-size
// copy per byte instead of a length count and a copy of that length. Sixteen bytes each, so that
// a form's place in its table is the byte shifted.
template <std::size_t N>
struct alignas(16) ByteForm {
  char text[N + 1];
  std::uint8_t length;
};

using HtmlForm = ByteForm<kMaxEntityLength>;
using UrlForm = ByteForm<3>;

template <std::size_t N>
constexpr ByteForm<N> Form(const char* text) {
  ByteForm<N> form{};
  while (text[form.length] != '\0' && form.length < N) {
    form.text[form.length] = text[form.length];
    ++form.length;
  }
  return form;
}

// The class table: control bytes and 127 to 159 are dropped; the markup characters become
// entities; "#" a numeric reference, so that no page reads it as a fragment mark; 160 to 255 named
// entities; everything else stands for itself.
constexpr HtmlForm MakeHtmlForm(int b) {
  if (b == '"') return Form<kMaxEntityLength>("&quot;");
  if (b == '&') return Form<kMaxEntityLength>("&amp;");
  if (b == '<') return Form<kMaxEntityLength>("&lt;");
  if (b == '>') return Form<kMaxEntityLength>("&gt;");
  if (b == '#') return Form<kMaxEntityLength>("&#35;");
  if (b >= 160) return Form<kMaxEntityLength>(kLatin1Entities[b - 160]);
  bool kept = b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b <= 126);
  HtmlForm form{};
  if (kept) {
    form.text[0] = static_cast<char>(b);
    form.length = 1;
  }
  return form;
}

constexpr std::array<HtmlForm, 256> MakeHtmlForms() {
  std::array<HtmlForm, 256> forms{};
  for (int b = 0; b < 256; ++b) forms[b] = MakeHtmlForm(b);
  return forms;
}

constexpr std::array<HtmlForm, 256> kHtmlForms = MakeHtmlForms();
constexpr HtmlForm kDroppedForm{};

// Bytes 128 to 255 on a page in UTF-8: their code page 437 characters.
constexpr std::array<HtmlForm, 128> MakeUtf8HtmlForms() {
  std::array<HtmlForm, 128> forms{};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const Utf8Form& character = kCp437Utf8Forms[i];
    for (std::size_t k = 0; k < character.length; ++k) forms[i].text[k] = character.text[k];
    forms[i].length = character.length;
  }
  return forms;
}

constexpr std::array<HtmlForm, 128> kUtf8HtmlForms = MakeUtf8HtmlForms();

// Bytes 128 to 255 of a text in UTF-8: themselves.
constexpr std::array<HtmlForm, 128> MakeVerbatimHighForms() {
  std::array<HtmlForm, 128> forms{};
  for (std::size_t i = 0; i < forms.size(); ++i) {
    forms[i].text[0] = static_cast<char>(128 + i);
    forms[i].length = 1;
  }
  return forms;
}

constexpr std::array<HtmlForm, 128> kVerbatimHighForms = MakeVerbatimHighForms();

// The URL forms; a byte not escaped is its own one-character text.
// With `highBytes`, the bytes from 128 up are escaped too (for a page in UTF-8).
constexpr std::array<UrlForm, 256> MakeUrlForms(bool highBytes) {
  std::array<UrlForm, 256> forms{};
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    bool escaped = b == ' ' || b == '"' || b == '#' || b == '%' || b == '<' || b == '>' ||
                   (highBytes && b >= 128);
    if (escaped) {
      forms[b] = {{'%', kHex[b >> 4], kHex[b & 15], '\0'}, 3};
    } else {
      forms[b] = {{static_cast<char>(b), '\0', '\0', '\0'}, 1};
    }
  }
  return forms;
}

constexpr std::array<UrlForm, 256> kUrlForms = MakeUrlForms(false);
constexpr std::array<UrlForm, 256> kUtf8PageUrlForms = MakeUrlForms(true);

// Sixteen bytes tested together: the compiler uses the processor's vector instructions where it
// has them. Signed, so that the bytes above 127 compare below 32.
using ByteGroup = std::int8_t __attribute__((vector_size(16)));
constexpr std::size_t kGroupSize = sizeof(ByteGroup);

// True when all bytes of `group` are printable ASCII (32 to 126) other than the five that the
// class table writes as entities. '"' and '#' differ only in bit 0, '<' and '>' only in bit 1,
// so each pair takes one comparison.
constexpr bool AllPlainAscii(ByteGroup group) {
  const ByteGroup other = (group < 32) | (group == 127) | ((group | 1) == '#') | (group == '&') |
                          ((group | 2) == '>');
  const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(other);
  return (halves[0] | halves[1]) == 0;
}

// The plain bytes are exactly those that the class table keeps as they are, from 32 to 126.
constexpr bool PlainTestMatchesClassTable() {
  for (int b = 0; b < 256; ++b) {
    bool kept = kHtmlForms[b].length == 1 && kHtmlForms[b].text[0] == static_cast<char>(b);
    // Each byte is tested on its own, so a group of sixteen copies stands for the byte.
    const ByteGroup group = ByteGroup{} + static_cast<std::int8_t>(b);
    if (AllPlainAscii(group) != (kept && b >= 32 && b <= 126)) return false;
  }
  return true;
}
// clang before 15 cannot bit_cast a vector type in a constant expression; g++ checks it.
#if !defined(__clang__) || __clang_major__ >= 15
static_assert(PlainTestMatchesClassTable());
#endif

constexpr std::array<std::uint8_t, 256> MakeIdentityMap() {
  std::array<std::uint8_t, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<std::uint8_t>(b);
  return map;
}

constexpr std::array<std::uint8_t, 256> kIdentityMap = MakeIdentityMap();

// The HTML form of each byte under the given rules (see EncodeHtmlChar). The rules are copied
// once per text: read through the caller's record, they would be read again for every byte, as
// any write to the output buffer might have changed them.
class HtmlFormOf {
 public:
  explicit HtmlFormOf(const CharRules& rules)
      : charMap_(rules.charMap),
        dropHighBytes_(!rules.allowHighBit),
        utf8_(rules.utf8),
        textInUtf8_(rules.utf8 && rules.textInUtf8),
        printableUnmapped_(std::memcmp(charMap_ + 32, kIdentityMap.data() + 32, 95) == 0) {}

  const HtmlForm& operator()(std::uint8_t byte) const {
    if (byte >= 128) {
      if (textInUtf8_) return kVerbatimHighForms[byte - 128u];
      if (utf8_) return kUtf8HtmlForms[byte - 128u];
      if (dropHighBytes_) return kDroppedForm;
    }
    return kHtmlForms[charMap_[byte]];
  }

  // True when each byte of the group is its own HTML form: plain ASCII that CharMap leaves as
  // it is. Such groups, the bulk of any description, are copied whole.
  bool StandsForItself(ByteGroup group) const {
    return printableUnmapped_ && AllPlainAscii(group);
  }

 private:
  const std::uint8_t* charMap_;
  bool dropHighBytes_;
  bool utf8_;
  bool textInUtf8_;
  bool printableUnmapped_;
};

// Appends whole byte forms while fewer than limit - 5 characters are written; returns the count.
// A form starts at most at limit - 6, so its N-character copy stays within limit + 2 bytes.
template <std::size_t N, typename FormOf>
std::size_t EncodeLimited(char* buffer, std::uint16_t limit, std::string_view text, FormOf formOf) {
  const int stop = limit - 5;
  std::size_t count = 0;
  std::size_t at = 0;
  while (at < text.size() && static_cast<int>(count) < stop) {
    const std::size_t room = static_cast<std::size_t>(stop) - count;
    const std::size_t left = text.size() - at;
    // A group of bytes that are their own forms (so none of them a NUL) goes at once when the
    // last of them still starts before the stop. The last bytes of a text are tested in the
    // group that ends with the text: the bytes before them in it, plain too, were written as
    // they are, so writing them again changes nothing.
    if constexpr (requires { formOf.StandsForItself(ByteGroup{}); }) {
      const std::size_t taken = std::min(left, kGroupSize);
      const std::size_t back = kGroupSize - taken;
      if (room >= taken && at >= back) {
        ByteGroup group;
        std::memcpy(&group, text.data() + at - back, kGroupSize);
        if (formOf.StandsForItself(group)) {
          std::memcpy(buffer + count - back, &group, kGroupSize);
          count += taken;
          at += taken;
          continue;
        }
      }
    }
    // Otherwise byte by byte, up to eight of them before a group is tried again, and no more
    // than can be encoded before the count reaches the stop, since no form is longer than N.
    const std::size_t run = std::min({(room + N - 1) / N, left, std::size_t{8}});
    for (const std::size_t end = at + run; at < end; ++at) {
      if (text[at] == '\0') {
        text.remove_suffix(text.size() - at);  // a NUL ends the text
        break;
      }
      const ByteForm<N>& form = formOf(static_cast<std::uint8_t>(text[at]));
      std::memcpy(buffer + count, form.text, N);
      count += form.length;
    }
  }
  buffer[count] = '\0';
  return count;
}

}  // namespace

const char* EncodeHtmlChar(std::uint8_t byte, const CharRules& rules) {
  return HtmlFormOf(rules)(byte).text;
}

std::string CharText(std::uint8_t byte, const CharRules& rules) {
  const HtmlForm& form = HtmlFormOf(rules)(byte);
  if (form.length == 0 || form.text[0] != '&') return std::string(form.text, form.length);
  // An entity: the markup characters stand for themselves, the named ones for ISO 8859-1.
  const std::uint8_t mapped = rules.charMap[byte];
  if (mapped < 128) return std::string(1, static_cast<char>(mapped));
  return {static_cast<char>(0xC0 | (mapped >> 6)), static_cast<char>(0x80 | (mapped & 0x3F))};
}

std::string_view EncodeHtml(char* buffer, std::uint16_t limit, std::string_view text,
                            const CharRules& rules) {
  std::size_t count = EncodeLimited<kMaxEntityLength>(buffer, limit, text, HtmlFormOf(rules));
  if (count > 0) return std::string_view(buffer, count);
  std::memcpy(buffer, kNoDescription, sizeof kNoDescription);
  return std::string_view(buffer, sizeof kNoDescription - 1);
}

void AppendHtmlForms(std::string& out, std::string_view text, const CharRules& rules) {
  const std::size_t before = out.size();
  out.resize(before + kMaxEntityLength * (text.size() + 1));
  out.resize(
      static_cast<std::size_t>(WriteHtmlForms(out.data() + before, text, rules) - out.data()));
}

char* WriteHtmlForms(char* out, std::string_view text, const CharRules& rules) {
  const HtmlFormOf formOf(rules);
  std::size_t at = 0;
  while (at < text.size()) {
    // Groups of bytes that are their own forms go at once, as EncodeLimited writes them.
    if (text.size() - at >= kGroupSize) {
      ByteGroup group;
      std::memcpy(&group, text.data() + at, kGroupSize);
      if (formOf.StandsForItself(group)) {
        std::memcpy(out, &group, kGroupSize);
        out += kGroupSize;
        at += kGroupSize;
        continue;
      }
    }
    // Every form is copied whole, its length counted after: the room covers that.
    for (const std::size_t end = std::min(at + 8, text.size()); at < end; ++at) {
      const HtmlForm& form = formOf(static_cast<std::uint8_t>(text[at]));
      std::memcpy(out, form.text, kMaxEntityLength);
      out += form.length;
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string bytes;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    }
    at += length;
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    const char32_t* found = std::find(std::begin(kCp437UpperHalf), std::end(kCp437UpperHalf), c);
    bytes += found != std::end(kCp437UpperHalf)
                 ? static_cast<char>(0x80 + (found - std::begin(kCp437UpperHalf)))
                 : '?';
  }
  return bytes;
}

std::string_view EncodeUrl(char* buffer, std::uint16_t limit, std::string_view text) {
  std::size_t count = EncodeLimited<3>(
      buffer, limit, text, [](std::uint8_t byte) -> const UrlForm& { return kUrlForms[byte]; });
  return std::string_view(buffer, count);
}

std::string_view EncodeUrl(char* buffer, std::uint16_t limit, std::string_view text,
                           const CharRules& rules) {
  const UrlForm* forms = rules.utf8 ? kUtf8PageUrlForms.data() : kUrlForms.data();
  std::size_t count = EncodeLimited<3>(
      buffer, limit, text, [forms](std::uint8_t byte) -> const UrlForm& { return forms[byte]; });
  return std::string_view(buffer, count);
}

char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text, const CharRules& rules) {
  EncodeUrl(buffer, limit, text, rules);
  return buffer;
}

char* EncodeHtmlText(char* buffer, std::uint16_t limit, const char* text, const CharRules& rules) {
  EncodeHtml(buffer, limit, text, rules);
  return buffer;
}

const char* EncodeUrlChar(std::uint8_t byte) { return kUrlForms[byte].text; }

char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text) {
  EncodeUrl(buffer, limit, text);
  return buffer;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t c = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
    } else if (lead >= 0x80) {
      return false;
    }
    if (at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = c << 6 | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

}  // namespace escape
