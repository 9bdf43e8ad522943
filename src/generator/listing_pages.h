// The listing pages of one area in two steps, so that a thread of its own can write them ahead of
// their turn: drafting writes each page under its temporary name and closes it, from the page
// values an engine of the writer's holds; committing, in the area's turn of the walk, puts them
// in place one after the other with the progress lines, error messages and counts that writing
// them there and then would have given.
//
// Results: drafting answers with what it wrote; CommitListingPages as WriteFileListPage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/run_state.h"
#include "platform/platform.h"
#include "shared/template/template.h"

namespace generator {

// What a thread needs to write listing pages: the run's settings, area table and folder names,
// and an engine of its own, whose FileTable holds the area's rows.
struct ListingWriter {
  const config::Settings& settings;
  const maxbase::AreaTable& areas;
  platform::FolderNames& names;
  tmpl::TemplateEngine& engine;
};

// One listing page written under its temporary name and closed, to be put in place in its turn.
struct ListingDraft {
  std::string path;
  platform::Replacement file;  // not open: closed once written, or never created
  bool created = false;
  bool written = false;  // every write and the close succeeded
  // The engine's page values after the page; for a page not created, those it had been given.
  tmpl::PageContext after{};
};

// The drafted pages of one listing and the values they were written from.
struct ListingDrafts {
  std::vector<ListingDraft> pages;  // in order, up to the first not created or not written
  std::uint32_t rowCount = 0;       // the area's rows (what the listing yields)
  std::uint16_t depth = 0;
  std::uint32_t totalFileCount = 0;
  std::uint32_t totalKilobytes = 0;
  std::string returnLinkTitle;
  std::string returnLinkPath;

  // True when the pages were written from what `context` holds now, for these return links: the
  // pages are then those the walk would write.
  bool WrittenFrom(const tmpl::PageContext& context, const std::string& title,
                   const std::string& path) const;
};

// Writes listing page `firstPage` (0 first) of the area in row `areaNumber` and the pages after
// it from the writer's engine (whose page values change as the pages are written), each closed
// under its temporary name, up to the first that cannot be created or written.
ListingDrafts DraftListingPages(const ListingWriter& writer, std::uint16_t areaNumber,
                                std::uint16_t firstPage, const char* returnLinkTitle,
                                const char* returnLinkPath);

// Puts the drafts in place in order, with their progress lines, in the run's PageCount and
// totals (its engine's page values become each page's), up to the first not created or not put in
// place, which is reported and counted as WriteFileListPage reports it; the pages after it are
// removed. Yields the area's rows, or 0 when the first page is not in place.
std::uint32_t CommitListingPages(GeneratorRun& run, ListingDrafts& drafts);

}  // namespace generator
