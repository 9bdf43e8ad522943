// Links between the site's parts. Download link prefixes: an area's local download directory
// (drive letter, backslashes) turned into the address under which the web server publishes its
// files. The prefix is FILELINKPATH,
// then the directory rewritten through the first matching MAPDRIVE row or taken without its drive,
// with forward slashes and in lower case; FILELINK appends the escaped file name to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/config/settings.h"
#include "shared/escape/escape.h"
#include "shared/template/template.h"

namespace tmpl {

// The first MAPDRIVE row whose local prefix begins `path` (ASCII case ignored, "\" and "/" alike),
// or nullptr. A path shorter than the prefix does not match; an empty prefix matches every path.
const config::DriveMap* FindDriveMapping(const char* path);
// The same among the MAPDRIVE rows of `settings`.
const config::DriveMap* FindDriveMapping(const config::Settings& settings, const char* path);

// Writes the prefix for the AreaTable row `areaIndex` into `prefix` and returns it. The prefix ends
// in "/" whenever the area has a download path; a longer result is cut at 159 characters.
const char* BuildFileLinkPrefix(std::uint16_t areaIndex, char (&prefix)[kFileLinkPrefixSize]);
// The same for an area whose download path is `downloadPath`, under `settings` rather than the
// bound ones.
const char* BuildFileLinkPrefix(const config::Settings& settings, const std::string& downloadPath,
                                char (&prefix)[kFileLinkPrefixSize]);

// The address of listing page `page` (0 for the first) of the area called `areaName`, as the
// page links of a listing write it: HTMLLINKPATH, the name escaped for a link under `rules`
// within the return links' limit (a plain name of up to 250 characters keeps its bytes), from
// the second page on the page number ("%02u"), then "." and HTMLEXTENSION.
std::string ListingPageAddress(const config::Settings& settings, std::string_view areaName,
                               unsigned page, const escape::CharRules& rules);

// The address of the search program that the search form and the result page links send their
// queries to: CGISRVRPATH, or, while that is empty, "cgi-bin/sorvind.exe" beside RETURNLINKPATH.
std::string SearchProgramAddress(const config::Settings& settings);

}  // namespace tmpl
