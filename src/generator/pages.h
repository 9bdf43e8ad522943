// The generator's pages: the main and division index pages with the up-to-date check of each file
// area, the listing pages of an area (200 files a page) and the sites page. Each writes through
// the run's template engine and reads the run's Settings, AreaTable and FileTable.
//
// Results: the writers answer with what they listed (entries, files), 0 when nothing; failures
// are reported and counted where they happen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "generator/run_state.h"

namespace generator {

// Files on one listing page; file number n of an area is on page n / kFilesPerPage (0 first).
inline constexpr std::uint32_t kFilesPerPage = site::kFilesPerPage;

// Writes one index page (file name without directory, e.g. "Index.Html") and every page below it,
// walking the area table from the run's AreaCursor. Yields the number of entries listed on the
// page.
std::uint16_t WriteAreaIndexPage(GeneratorRun& run, const char* fileName, const char* pageName,
                                 const char* pageDescription, const char* returnLinkTitle,
                                 const char* returnLinkPath);

// True when the listing pages of the area in `areaRow` must be rewritten; shows the "Checking"
// progress line when it compares dates.
bool IsAreaPageOutdated(GeneratorRun& run, std::size_t areaRow);
// The date comparison alone: true when the area's first listing page was not written strictly
// after its file base's index file last changed (or either is missing).
bool AreaPagesOutdated(platform::FolderNames& names, const config::Settings& settings,
                       const maxbase::AreaEntry& area);

// HTMLFILE "." HTMLEXTENSION: the main index page's file name.
std::string MainIndexFile(const config::Settings& settings);
// The address of the index page in the file `fileName`, the return link of the pages below it:
// HTMLLINKPATH and the name escaped as the links to the page escape it.
std::string IndexPageAddress(const config::Settings& settings, const std::string& fileName);

// Writes listing page `page` (0 first) of the area at the cursor and the pages after it, from
// the run's FileTable; yields the area's rows (pages go by rows, empty ones included), 0 when the
// page cannot be created.
std::uint32_t WriteFileListPage(GeneratorRun& run, std::uint16_t page, const char* returnLinkTitle,
                                const char* returnLinkPath);

// Writes the local sites page.
void WriteSitesPage(GeneratorRun& run);

}  // namespace generator
