// Absolute addresses for the files that leave the site: the feed and the OpenSearch description
// are read by programs that do not know where the pages live, so every link the pages write
// relative to the site (HTMLLINKPATH, FILELINKPATH, CGISRVRPATH) is resolved against FEEDBASEURL,
// the address at which HTMLPATH is published.
//
// Results: nothing here fails.
#pragma once

#include <string>
#include <string_view>

namespace generator {

// True when `address` names a scheme and a host: "http://host", "https://host:8080/files/".
bool IsAbsoluteAddress(std::string_view address);

// `link` as a browser on a page at `base` (an absolute address) resolves it: a link with its own
// scheme as it is, "//host/x" with the base's scheme, "/x" on the base's host, any other link
// beside the base's last "/". Bytes that an address cannot hold (controls, spaces, 8-bit bytes
// and " < > \ ^ ` { | }) are written as %XX.
std::string AbsoluteAddress(std::string_view base, std::string_view link);

// The host of an absolute address in lower case, without user, password or port.
std::string AddressHost(std::string_view address);

// The part of an absolute address after its scheme, host and port: "/files/x.zip".
std::string_view AddressPath(std::string_view address);

}  // namespace generator
