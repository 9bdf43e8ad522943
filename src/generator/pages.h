// The generator's pages: the main and division index pages with the up-to-date check of each file
// area, the listing pages of an area (200 files a page) and the sites page. All of them read the
// process's Settings, AreaTable and FileTable (run_state.h) and write through the template engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace generator {

// Files on one listing page; file number n of an area is on page n / kFilesPerPage (0 first).
inline constexpr std::uint32_t kFilesPerPage = 200;

// Writes one index page (file name without directory, e.g. "Index.Html") and every page below it,
// walking the area table from Run().AreaCursor. Yields the number of entries listed on the page.
std::uint16_t WriteAreaIndexPage(const char* fileName, const char* pageName,
                                 const char* pageDescription, const char* returnLinkTitle,
                                 const char* returnLinkPath);

// True when the listing pages of the area in `areaRow` must be rewritten.
bool IsAreaPageOutdated(std::size_t areaRow);

// Writes listing page `page` (0 first) of the current area and the pages after it; yields the
// area's file count, 0 when the page cannot be created.
std::uint32_t WriteFileListPage(std::uint16_t page, const char* returnLinkTitle,
                                const char* returnLinkPath);

// Writes the local sites page.
void WriteSitesPage();

}  // namespace generator
