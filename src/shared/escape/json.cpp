// The escape of the JSON answers (keyword suggestions): always UTF-8.
#include <string>
#include <string_view>

#include "shared/escape/cp437.h"
#include "shared/escape/escape.h"

namespace escape {

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool utf8 = IsUtf8(text);
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 128 && !utf8) {
      const Utf8Form& form = kCp437Utf8Forms[b - 128];
      out.append(form.text, form.length);
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 32 || b == 127 || b == '<' || b == '>' || b == '&') {
      // Controls as the grammar wants them; markup characters too, so that the answer cannot
      // be read as a page's markup by anything that sniffs it.
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace escape
