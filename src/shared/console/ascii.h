// ASCII letter case, the only case the system folds: configuration keys, template names, index
// keys, CGI parameter names and file names all compare by it, and bytes 128 to 255 stay as they
// are whatever the locale. Header-only, so that every layer, the platform's path look-up
// included, folds by this one rule.
#pragma once

namespace console {

constexpr char ToUpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace console
