/*
 * Works on text alone, with no state and no file access: RequestPath has to cut the query off
 * before DecodeAddress runs, since an escaped "?" (%3F) belongs to the path, while
 * AbsoluteLinkPath gives its path still encoded.
 */
#include "download/address.h"

namespace download {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(unsigned char c) { return c < 32 || c == 127; }

// The path of an address with a scheme and host, or nothing when it has none.
std::optional<std::string> PathAfterHost(std::string_view link) {
  std::size_t hostStart;
  if (link.starts_with("//")) {
    hostStart = 2;
  } else if (const std::size_t scheme = link.find("://");
             scheme != std::string_view::npos && link.find('/') > scheme) {
    hostStart = scheme + 3;
  } else {
    return std::nullopt;
  }
  const std::size_t path = link.find('/', hostStart);
  return path == std::string_view::npos ? std::string("/") : std::string(link.substr(path));
}

}  // namespace

std::optional<std::string> DecodeAddress(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // In "%4" i + 2 equals the size 2, so both digits become -1 and nothing past the end is
      // read.
      const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
      if (low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      // Decoded bytes are not scanned again: "%2541" gives "%41", not "A".
      i += 2;
    }
    if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
    decoded += c;
  }
  return decoded;
}

std::string_view RequestPath(std::string_view requestUri) {
  return requestUri.substr(0, requestUri.find_first_of("?#"));
}

std::optional<std::string> AbsoluteLinkPath(std::string_view link, std::string_view pagesAddress) {
  if (link.starts_with('/') && !link.starts_with("//")) return std::string(link);
  if (std::optional<std::string> path = PathAfterHost(link)) return path;
  std::optional<std::string> pages;
  if (pagesAddress.starts_with('/') && !pagesAddress.starts_with("//")) {
    pages = std::string(pagesAddress);
  } else {
    pages = PathAfterHost(pagesAddress);
  }
  if (!pages) return std::nullopt;
  // The pages are the names after the last "/" of their address.
  pages->erase(pages->rfind('/') + 1);
  // With pages at "/files/list.htm", "a.zip" gives "/files/a.zip".
  return *pages + std::string(link);
}

}  // namespace download
