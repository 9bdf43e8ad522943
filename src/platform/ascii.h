// ASCII letter case, the only case the system folds: configuration keys, template names, index
// keys, CGI parameter names and file names all compare by it, and bytes 128 to 255 stay as they
// are whatever the locale. It lives in the ground floor so that every layer, the path look-up
// of this one included, folds by this one rule.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

constexpr char ToUpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when the two texts are equal without regard to ASCII case.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToUpperAscii(a[i]) != ToUpperAscii(b[i])) return false;
  }
  return true;
}

}  // namespace platform
