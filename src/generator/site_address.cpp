#include "generator/site_address.h"

#include <algorithm>

#include "shared/escape/xml.h"

namespace generator {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the scheme and its ":" at the start of `address` ("http:"), 0 when there is none.
std::size_t SchemeLength(std::string_view address) {
  // A colon counts only when nothing but scheme characters precede it: "a/b:c" stops at the slash
  // and gives 0.
  if (address.empty() || !IsAsciiLetter(address[0])) return 0;
  for (std::size_t i = 1; i < address.size(); ++i) {
    const char c = address[i];
    if (c == ':') return i + 1;
    const bool schemeChar = IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                            c == '.';
    if (!schemeChar) return 0;
  }
  return 0;
}

// Length of the scheme, "//" and authority at the start of an absolute address.
std::size_t OriginLength(std::string_view address) {
  const std::size_t scheme = SchemeLength(address);
  if (scheme == 0 || address.substr(scheme, 2) != "//") return 0;
  const std::size_t end = address.find_first_of("/?#", scheme + 2);
  return end == std::string_view::npos ? address.size() : end;
}

}  // namespace

bool IsAbsoluteAddress(std::string_view address) {
  const std::size_t scheme = SchemeLength(address);
  return scheme > 0 && OriginLength(address) > scheme + 2;
}

std::string AbsoluteAddress(std::string_view base, std::string_view link) {
  std::string resolved;
  if (SchemeLength(link) > 0) {
    resolved = link;
  } else if (link.substr(0, 2) == "//") {
    resolved = std::string(base.substr(0, SchemeLength(base))).append(link);
  } else if (!link.empty() && link[0] == '/') {
    resolved = std::string(base.substr(0, OriginLength(base))).append(link);
  } else {
    const std::size_t origin = OriginLength(base);
    const std::size_t folderEnd = base.rfind('/');
    resolved = folderEnd == std::string_view::npos || folderEnd < origin
                   ? std::string(base.substr(0, origin)).append("/")
                   : std::string(base.substr(0, folderEnd + 1));
    resolved.append(link);
  }
  return escape::EncodeAddress(resolved);
}

std::string AddressHost(std::string_view address) {
  const std::size_t scheme = SchemeLength(address);
  std::string_view authority = address.substr(0, OriginLength(address));
  // Without an origin the authority is empty, and the minimum keeps the cut within it; the host is
  // then empty.
  authority.remove_prefix(std::min(authority.size(), scheme + 2));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A port follows the last ":", unless that ":" lies inside the brackets of an IPv6 address.
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    authority = authority.substr(0, colon);
  }
  std::string host(authority);
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return host;
}

// A relative address has origin length 0 and comes back whole. The view points into the caller's
// text, which must outlive it.
std::string_view AddressPath(std::string_view address) {
  return address.substr(OriginLength(address));
}

}  // namespace generator
