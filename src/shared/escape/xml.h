// The escapes of the XML files that leave the site, the Atom feed and the OpenSearch description:
// they are always UTF-8, so the BBS's code page 437 text is converted on the way, and their
// addresses are absolute ones that must hold no byte an address cannot carry.
//
// Results: nothing here fails.
#pragma once

#include <string>
#include <string_view>

namespace escape {

// Appends `text` (code page 437) as XML character data that also fits a double-quoted attribute
// value: & < > " as entities; TAB, LF and CR as they are, the other control bytes and DEL
// dropped, as the pages drop them; bytes from 128 up as their characters in UTF-8.
void AppendXmlText(std::string& out, std::string_view text);
// The same for a text of the configuration (a title): the operator may have written it in UTF-8,
// as pages in UTF-8 need, or in the BBS's code page. Valid UTF-8 is kept as it is; any other text
// is taken as code page 437.
void AppendXmlSettingText(std::string& out, std::string_view text);

// `address` with every byte that an address cannot hold written as "%" and two upper-case
// hexadecimal digits: controls, space, DEL, bytes from 128 up, and " < > \ ^ ` { | }. A "%" is
// kept, since the address may hold escapes already.
std::string EncodeAddress(std::string_view address);

}  // namespace escape
