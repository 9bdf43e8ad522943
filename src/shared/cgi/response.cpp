#include <cstring>

#include "shared/cgi/cgi.h"
#include "shared/console/console.h"

namespace cgi {
namespace {

// The entity for a character that could open markup or end an attribute value; nullptr for
// every other byte, which is copied as it is.
const char* EntityFor(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

}  // namespace

int WriteResponseHeader() {
  return console::ConsolePrint(console::kStandardOutput, "%s", kResponseHeader);
}

std::size_t EscapeHtml(char* out, std::size_t outSize, const char* text) {
  if (outSize == 0) return 0;
  std::size_t length = 0;
  for (; *text != '\0'; ++text) {
    const char* entity = EntityFor(*text);
    std::size_t formLength = entity != nullptr ? std::strlen(entity) : 1;
    // An entity is written whole or not at all: half of one would be broken markup.
    if (formLength > outSize - 1 - length) break;
    if (entity != nullptr) {
      std::memcpy(out + length, entity, formLength);
    } else {
      out[length] = *text;
    }
    length += formLength;
  }
  out[length] = '\0';
  return length;
}

}  // namespace cgi
