// The escapes of the XML files that leave the site, the feed and the OpenSearch description:
// always UTF-8, whatever character set the pages use.
#include <array>
#include <string>
#include <string_view>

#include "shared/escape/cp437.h"
#include "shared/escape/xml.h"

namespace escape {
namespace {

// Controls that XML 1.0 cannot hold, and DEL, which the pages drop too.
bool IsDroppedControl(unsigned char b) {
  return (b < 32 && b != '\t' && b != '\n' && b != '\r') || b == 127;
}

// Printable ASCII that an address cannot hold as it is.
bool IsUnsafeInAddress(unsigned char b) {
  return b <= ' ' || b >= 127 || b == '"' || b == '<' || b == '>' || b == '\\' || b == '^' ||
         b == '`' || b == '{' || b == '|' || b == '}';
}

}  // namespace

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

namespace {

// AppendXmlText with the bytes from 128 up either converted from code page 437 or, for text in
// UTF-8, kept.
void AppendXml(std::string& out, std::string_view text, bool utf8) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 128 && utf8) {
      out += c;
    } else if (b >= 128) {
      const Utf8Form& form = kCp437Utf8Forms[b - 128];
      out.append(form.text, form.length);
    } else if (b == '&') {
      out += "&amp;";
    } else if (b == '<') {
      out += "&lt;";
    } else if (b == '>') {
      out += "&gt;";
    } else if (b == '"') {
      out += "&quot;";
    } else if (!IsDroppedControl(b)) {
      out += c;
    }
  }
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) { AppendXml(out, text, false); }

void AppendXmlSettingText(std::string& out, std::string_view text) {
  AppendXml(out, text, IsUtf8(text));
}

std::string EncodeAddress(std::string_view address) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(address.size());
  for (const char c : address) {
    const auto b = static_cast<unsigned char>(c);
    if (IsUnsafeInAddress(b)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace escape
