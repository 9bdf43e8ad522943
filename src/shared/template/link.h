// Links between the site's parts. Download link prefixes: an area's local download directory
// (drive letter, backslashes) turned into the address under which the web server publishes its
// files. The prefix is FILELINKPATH,
// then the directory rewritten through the first matching MAPDRIVE row or taken without its drive,
// with forward slashes and in lower case; FILELINK appends the escaped file name to it.
//
// Results: nothing here fails: an address that does not fit is cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/config/settings.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"
#include "shared/template/template.h"

namespace tmpl {

// The first MAPDRIVE row whose local prefix begins `path` (ASCII case ignored, "\" and "/" alike),
// or nullptr. A path shorter than the prefix does not match; an empty prefix matches every path.
const config::DriveMap* FindDriveMapping(const config::Settings& settings, const char* path);

// Writes the prefix for the area into `prefix` and returns it. The prefix ends in "/" whenever
// the area has a download path; a longer result is cut at 159 characters.
const char* BuildFileLinkPrefix(const config::Settings& settings, const maxbase::AreaEntry& area,
                                char (&prefix)[kFileLinkPrefixSize]);

// The address of listing page `page` (0 for the first) of the area called `areaName`, as the
// page links of a listing write it: HTMLLINKPATH, the name escaped for a link under `rules`
// within the return links' limit (a plain name of up to 250 characters keeps its bytes), from
// the second page on the page number ("%02u"), then "." and HTMLEXTENSION.
std::string ListingPageAddress(const config::Settings& settings, std::string_view areaName,
                               unsigned page, const escape::CharRules& rules);

// The address of the main index page, which the pages outside the index tree (sites page,
// new-files page, result pages) link back to: HTMLLINKPATH, HTMLFILE, ".", HTMLEXTENSION.
std::string MainIndexAddress(const config::Settings& settings);

// The address of the search program that the search form and the result page links send their
// queries to: CGISRVRPATH, or, while that is empty, "cgi-bin/sorvind.exe" beside RETURNLINKPATH.
std::string SearchProgramAddress(const config::Settings& settings);

// The address of result page `number` (1 for the first) of the page's query, as FINDMULTIPAGELINK
// writes the next one's: the search program, the query's words or date and MultiPage.
std::string ResultPageAddress(const config::Settings& settings, const PageContext& page,
                              unsigned number);

}  // namespace tmpl
