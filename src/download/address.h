// The address a download request names, and the addresses the pages link files at. A request is
// matched by its path as the visitor sent it (REQUEST_URI), decoded once; the pages' links are
// decoded the same way, so that both sides compare byte for byte and an escape cannot reach a file
// that no page names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace download {

// Decodes every "%" and two hexadecimal digits of `text` into its byte, once. Nothing when an
// escape is not two hexadecimal digits or the result holds a control byte (below 32, or 127),
// NUL included: no page links such an address.
std::optional<std::string> DecodeAddress(std::string_view text);

// The path of a request target: everything before its "?" or "#".
std::string_view RequestPath(std::string_view requestUri);

// The path at which a browser on one of the pages finds `link`: a path that starts with "/" as
// it is, an address with a scheme and host ("http://host/x/", "//host/x/") as its path, and a
// relative link below the folder of `pagesAddress` (HTMLLINKPATH, itself taken by these rules).
// Nothing for a relative link when `pagesAddress` is relative too.
std::optional<std::string> AbsoluteLinkPath(std::string_view link, std::string_view pagesAddress);

}  // namespace download
