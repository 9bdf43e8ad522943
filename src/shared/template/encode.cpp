// HTML and URL encoders. The HTML forms of all 256 bytes are fixed at compile time; only the
// operator's CharMap and CHARALLOWHIBIT decide which of them a byte gets.
#include "shared/template/encode.h"

#include <array>
#include <cstring>

#include "shared/template/sources.h"

namespace tmpl {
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

using ByteForm = std::array<char, kMaxEntityLength + 1>;

constexpr ByteForm Form(const char* text) {
  ByteForm form{};
  for (int i = 0; text[i] != '\0' && i < kMaxEntityLength; ++i) form[i] = text[i];
  return form;
}

// The class table: control bytes and 127 to 159 are dropped; the markup characters become
// entities; "#" a numeric reference, so that no page reads it as a fragment mark; 160 to 255 named
// entities; everything else stands for itself.
constexpr ByteForm HtmlForm(int b) {
  if (b == '"') return Form("&quot;");
  if (b == '&') return Form("&amp;");
  if (b == '<') return Form("&lt;");
  if (b == '>') return Form("&gt;");
  if (b == '#') return Form("&#35;");
  if (b >= 160) return Form(kLatin1Entities[b - 160]);
  bool kept = b == '\t' || b == '\n' || b == '\r' || (b >= 32 && b <= 126);
  ByteForm form{};
  if (kept) form[0] = static_cast<char>(b);
  return form;
}

constexpr std::array<ByteForm, 256> MakeHtmlForms() {
  std::array<ByteForm, 256> forms{};
  for (int b = 0; b < 256; ++b) forms[b] = HtmlForm(b);
  return forms;
}

constexpr std::array<ByteForm, 256> kHtmlForms = MakeHtmlForms();

// The URL forms; a byte not escaped is its own one-character text.
constexpr std::array<std::array<char, 4>, 256> MakeUrlForms() {
  std::array<std::array<char, 4>, 256> forms{};
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int b = 0; b < 256; ++b) {
    bool escaped = b == ' ' || b == '"' || b == '#' || b == '%' || b == '<' || b == '>';
    if (escaped) {
      forms[b] = {'%', kHex[b >> 4], kHex[b & 15], '\0'};
    } else {
      forms[b] = {static_cast<char>(b), '\0', '\0', '\0'};
    }
  }
  return forms;
}

constexpr std::array<std::array<char, 4>, 256> kUrlForms = MakeUrlForms();

// Appends whole byte forms while fewer than limit - 5 characters are written; returns the count.
template <typename FormOf>
std::size_t EncodeLimited(char* buffer, std::uint16_t limit, const char* text, FormOf formOf) {
  std::size_t count = 0;
  for (const char* p = text; *p != '\0' && static_cast<int>(count) < limit - 5; ++p) {
    const char* form = formOf(static_cast<std::uint8_t>(*p));
    std::size_t length = std::strlen(form);
    std::memcpy(buffer + count, form, length);
    count += length;
  }
  buffer[count] = '\0';
  return count;
}

// Appends each byte's form while it fits whole into `size` bytes with the NUL.
template <typename FormOf>
char* EncodeWhole(char* buffer, std::size_t size, const char* text, FormOf formOf) {
  if (size == 0) return buffer;
  std::size_t count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char form[kMaxEntityLength + 1];
    formOf(static_cast<std::uint8_t>(*p), form);
    std::size_t length = std::strlen(form);
    if (count + length + 1 > size) break;
    std::memcpy(buffer + count, form, length);
    count += length;
  }
  buffer[count] = '\0';
  return buffer;
}

}  // namespace

const char* EncodeHtmlChar(std::uint8_t byte) {
  const config::Settings& settings = BoundSettings();
  if (settings.CHARALLOWHIBIT == 0 && byte >= 128) return "";
  return kHtmlForms[settings.CharMap[byte]].data();
}

char* EncodeHtmlText(char* buffer, std::uint16_t limit, const char* text) {
  if (EncodeLimited(buffer, limit, text, EncodeHtmlChar) == 0) {
    std::memcpy(buffer, kNoDescription, sizeof kNoDescription);
  }
  return buffer;
}

const char* EncodeUrlChar(std::uint8_t byte) { return kUrlForms[byte].data(); }

char* EncodeUrlText(char* buffer, std::uint16_t limit, const char* text) {
  EncodeLimited(buffer, limit, text, EncodeUrlChar);
  return buffer;
}

char* EncodeAttributeText(char* buffer, std::size_t size, const char* text) {
  return EncodeWhole(buffer, size, text, [](std::uint8_t b, char* form) {
    const char* entity = b == '&'   ? "&amp;"
                         : b == '<' ? "&lt;"
                         : b == '>' ? "&gt;"
                         : b == '"' ? "&quot;"
                                    : nullptr;
    if (entity != nullptr) {
      std::strcpy(form, entity);
    } else {
      form[0] = static_cast<char>(b);
      form[1] = '\0';
    }
  });
}

char* EncodeQueryText(char* buffer, std::size_t size, const char* text) {
  return EncodeWhole(buffer, size, text, [](std::uint8_t b, char* form) {
    constexpr char kHex[] = "0123456789ABCDEF";
    bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    if (plain) {
      form[0] = static_cast<char>(b);
      form[1] = '\0';
    } else {
      form[0] = '%';
      form[1] = kHex[b >> 4];
      form[2] = kHex[b & 15];
      form[3] = '\0';
    }
  });
}

}  // namespace tmpl
