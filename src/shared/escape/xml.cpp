// The escapes of the XML files that leave the site, the feed and the OpenSearch description:
// always UTF-8, whatever character set the pages use.
#include <array>
#include <string>
#include <string_view>

#include "shared/escape/cp437.h"
#include "shared/escape/escape.h"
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
