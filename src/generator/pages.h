// The generator's pages: the main and division index pages with the up-to-date check of each file
// area, the listing pages of an area (200 files a page) and the sites page. Each writes through
// the run's template engine and reads the run's Settings, AreaTable and FileTable.
//
// Results: the writers answer with what they listed (entries, files), 0 when nothing; failures
// are reported and counted where they happen.
#pragma once

#include <cstddef>
#include <cstdint>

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

// True when the listing pages of the area in `areaRow` must be rewritten.
bool IsAreaPageOutdated(GeneratorRun& run, std::size_t areaRow);

// Writes listing page `page` (0 first) of the area at the cursor and the pages after it, from
// the run's FileTable; yields the area's rows (pages go by rows, empty ones included), 0 when the
// page cannot be created.
std::uint32_t WriteFileListPage(GeneratorRun& run, std::uint16_t page, const char* returnLinkTitle,
                                const char* returnLinkPath);

// Writes the local sites page.
void WriteSitesPage(GeneratorRun& run);

}  // namespace generator
