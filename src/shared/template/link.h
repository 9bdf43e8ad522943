// Download link prefixes: an area's local download directory (drive letter, backslashes) turned
// into the address under which the web server publishes its files. The prefix is FILELINKPATH,
// then the directory rewritten through the first matching MAPDRIVE row or taken without its drive,
// with forward slashes and in lower case; FILELINK appends the escaped file name to it.
#pragma once

#include <cstdint>
#include <string>

#include "shared/config/settings.h"
#include "shared/template/template.h"

namespace tmpl {

// The first MAPDRIVE row whose local prefix begins `path` (ASCII case ignored, "\" and "/" alike),
// or nullptr. A path shorter than the prefix does not match; an empty prefix matches every path.
const config::DriveMap* FindDriveMapping(const char* path);

// Writes the prefix for the AreaTable row `areaIndex` into `prefix` and returns it. The prefix ends
// in "/" whenever the area has a download path; a longer result is cut at 159 characters.
const char* BuildFileLinkPrefix(std::uint16_t areaIndex, char (&prefix)[kFileLinkPrefixSize]);

// The address of the search program that the search form and the result page links send their
// queries to: CGISRVRPATH, or, while that is empty, "cgi-bin/sorvind.exe" beside RETURNLINKPATH.
std::string SearchProgramAddress(const config::Settings& settings);

}  // namespace tmpl
