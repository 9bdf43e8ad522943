// The main index page and the index pages of the BBS's divisions. One shared cursor walks the area
// table once, in order: a division's page is written by a call one level deeper and ends at the
// division's own end row; each file area's listing pages are rewritten only when its file database
// changed since they were written.
#include <string>

#include "generator/area_work.h"
#include "generator/listed_files.h"
#include "generator/listing_pages.h"
#include "generator/page_file.h"
#include "generator/pages.h"
#include "shared/console/calendar.h"
#include "shared/console/console.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/template.h"

namespace generator {
namespace {

constexpr std::uint16_t kAddressLimit = 255;  // the escaped page name in a return link

// The index file of the area's file base, whose date the listing's first page is compared with.
std::string AreaIndexFilePath(const config::Settings& settings, const maxbase::AreaEntry& area) {
  return maxbase::DatabaseBaseName(settings.MAXPATH, area.listPath, area.downloadPath) + ".Idx";
}

// The texts an index page shows; restored after each entry, whose own pages set the PageContext
// for themselves.
struct IndexPageTexts {
  std::string returnLinkPath;
  std::string returnLinkTitle;
  std::string pageName;
  std::string pageDescription;
};

void SetPageTexts(tmpl::PageContext& context, const IndexPageTexts& texts) {
  context.returnLinkPath = texts.returnLinkPath;
  context.returnLinkTitle = texts.returnLinkTitle;
  context.pageName = texts.pageName;
  context.pageDescription = texts.pageDescription;
}

const maxbase::AreaEntry* NextRow(GeneratorRun& run) {
  const std::vector<maxbase::AreaEntry>& rows = run.areas.entries;
  std::size_t& cursor = run.state.AreaCursor;
  ++cursor;
  return cursor <= rows.size() ? &rows[cursor - 1] : nullptr;
}

// Reads past the rows of a division whose page could not be created, up to and including its
// matching end row, listing none of them. Its rows stay out of the containing page, and that
// page goes on after the division instead of ending at the division's end row.
void SkipDivisionRows(GeneratorRun& run) {
  int openDivisions = 0;
  while (const maxbase::AreaEntry* row = NextRow(run)) {
    if (row->division == maxbase::kDivisionBegin) ++openDivisions;
    if (row->division == maxbase::kDivisionEnd && openDivisions-- == 0) return;
  }
}

// Says on standard error how many files of the area just read did not fit the FileTable. Every
// published area is read once per run, current or not, so the line comes once per area.
void ReportFilesLeftOut(const maxbase::FileTable& files, const maxbase::AreaEntry& area) {
  if (files.leftOut == 0) return;
  const std::uint32_t total = static_cast<std::uint32_t>(files.rows.size()) + files.leftOut;
  console::Diagnose("area " + area.name + ": " + std::to_string(files.leftOut) + " of its " +
                    std::to_string(total) + " files are left out, since only " +
                    std::to_string(files.capacity) +
                    " are read from an area; MAXAREAFILES sets how many");
}

// How the pages below an index page link back to it.
struct ReturnLink {
  const std::string& title;  // the index page's name
  const std::string& path;   // the index page's address
};

// The area's turn: read ahead of the walk, or now.
AreaTurn TakeTurn(GeneratorRun& run, std::size_t areaRow) {
  return run.work != nullptr ? run.work->Take(areaRow) : ReadAreaTurn(run, areaRow, false);
}

// From now on the engine reads the rows of this area, which the walk read last, as they stand
// once its pages are written: without their descriptions.
void ShowAreaRows(GeneratorRun& run, std::shared_ptr<AreaFiles> files) {
  if (run.work != nullptr) {
    run.work->SetApart(*files);
  } else {
    SetDescriptionsApart(*files, false);
  }
  run.engine.sources.files = &files->table;
  run.areaAtHand = std::move(files);
}

// The listing written in the area's turn, from the walk's own page values.
ListingDrafts DraftInTurn(GeneratorRun& run, AreaFiles& files, const ReturnLink& back) {
  run.engine.sources.files = &files.table;
  const ListingWriter writer{run.settings, run.areas, run.names, run.engine};
  const tmpl::PageContext before = run.engine.page;
  ListingDrafts drafts =
      DraftListingPages(writer, files.areaNumber, 0, back.title.c_str(), back.path.c_str());
  run.engine.page = before;  // the commit takes each page's values in its turn
  return drafts;
}

// Rewrites the listing pages of the file area at the cursor when they are outdated; true when
// the area is to be listed on this page. Kept out of line: division pages nest as deep as the
// area table goes, and the locals of reading an area would otherwise weigh on every level.
[[gnu::noinline]] bool HandleFileArea(GeneratorRun& run, const maxbase::AreaEntry& area,
                                      const ReturnLink& back) {
  RunState& state = run.state;
  AreaTurn turn = TakeTurn(run, state.AreaCursor - 1);
  if (state.CompareDates) {
    PrintProgress(state, "Checking", state.PageCount + 1, AreaIndexFilePath(run.settings, area));
  }
  const bool outdated =
      turn.checked ? turn.outdated
                   : !state.CompareDates || AreaPagesOutdated(run.names, run.settings, area);
  // A current area counts as a page, as it did when its listing was written.
  if (!outdated) ++state.PageCount;
  AreaFiles& files = *turn.files;
  PrintReport(files.report);
  if (!files.read) {
    ShowAreaRows(run, std::move(turn.files));
    // An area whose files cannot be read is listed only when its pages are current.
    return !outdated;
  }
  ReportFilesLeftOut(files.table, area);
  if (!outdated) {
    // Its files add to the totals, as its listing pages did when written.
    tmpl::PageContext& context = run.engine.page;
    context.totalFileCount += files.listedFiles;
    context.totalKilobytes += files.kilobytes;
    ShowAreaRows(run, std::move(turn.files));
    return true;
  }
  // Pages written ahead from other values than the walk's now are not the walk's pages: they go
  // (before the same names are written again) and the listing is written in its turn.
  if (turn.drafts && !turn.drafts->WrittenFrom(run.engine.page, back.title, back.path)) {
    turn.drafts.reset();
  }
  ListingDrafts drafts;
  if (turn.drafts) {
    drafts = std::move(*turn.drafts);
  } else if (files.rowsHoldDescriptions) {
    drafts = DraftInTurn(run, files, back);
  } else {
    // Written ahead and not taken: the descriptions went with the thread's copy of the rows.
    const std::shared_ptr<AreaFiles> again =
        ReadListedArea(run.names, run.settings, run.areas, files.areaNumber, true);
    drafts = DraftInTurn(run, *again, back);
  }
  ShowAreaRows(run, std::move(turn.files));
  return CommitListingPages(run, drafts) > 0;
}

// Handles one row of the page (neither an end row nor past the table); true when it is listed.
bool HandleEntry(GeneratorRun& run, const maxbase::AreaEntry& entry, const ReturnLink& back) {
  const bool listable = maxbase::IsAreaPublished(run.areas, entry);
  if (entry.division == maxbase::kDivisionBegin) {
    if (!listable) {
      // The division's rows are read as rows of this page; its end row must not end it.
      ++run.state.SkipCount;
      return false;
    }
    const std::string fileName = entry.name + "." + run.settings.HTMLEXTENSION;
    return WriteAreaIndexPage(run, fileName.c_str(), entry.name.c_str(), entry.description.c_str(),
                              back.title.c_str(), back.path.c_str()) > 0;
  }
  return listable && HandleFileArea(run, entry, back);
}

}  // namespace

std::uint16_t WriteAreaIndexPage(GeneratorRun& run, const char* fileName, const char* pageName,
                                 const char* pageDescription, const char* returnLinkTitle,
                                 const char* returnLinkPath) {
  const config::Settings& settings = run.settings;
  tmpl::PageContext& context = run.engine.page;

  // This page's address is the return link of every page below it.
  const std::string address = IndexPageAddress(settings, fileName);
  const IndexPageTexts ownTexts = {returnLinkPath, returnLinkTitle, pageName, pageDescription};
  const ReturnLink back = {ownTexts.pageName, address};
  SetPageTexts(context, ownTexts);
  ++context.depth;

  const std::string path = std::string(settings.HTMLPATH) + fileName;
  // Unbuffered: divisions nest, and a buffer held at every level would grow with the depth.
  PageFile page(run, path, 0);
  if (!page.IsOpen()) {
    --context.depth;
    SkipDivisionRows(run);
    return 0;
  }
  page.Count();
  tmpl::PageOutput& output = page.Output();
  tmpl::WritePageStart(output, config::kAreaHeader);

  std::uint16_t itemCount = 0;
  while (const maxbase::AreaEntry* entry = NextRow(run)) {
    if (entry->division == maxbase::kDivisionEnd) {
      if (run.state.SkipCount == 0) break;  // this page's division ends here
      --run.state.SkipCount;
      continue;
    }
    const auto entryIndex = static_cast<std::uint16_t>(run.state.AreaCursor - 1);
    const bool shown = HandleEntry(run, *entry, back);
    SetPageTexts(context, ownTexts);
    if (!shown) continue;
    ++itemCount;
    tmpl::WritePageItem(output, config::kAreaHeader, entryIndex, 0);
  }

  tmpl::WritePageEnd(output, config::kAreaHeader);
  --context.depth;
  // A page that could not be put in place is not listed, as one that could not be created.
  return page.Finish() ? itemCount : 0;
}

bool IsAreaPageOutdated(GeneratorRun& run, std::size_t areaRow) {
  if (!run.state.CompareDates) return true;
  const maxbase::AreaEntry& area = run.areas.entries[areaRow];
  PrintProgress(run.state, "Checking", run.state.PageCount + 1,
                AreaIndexFilePath(run.settings, area));
  return AreaPagesOutdated(run.names, run.settings, area);
}

bool AreaPagesOutdated(platform::FolderNames& names, const config::Settings& settings,
                       const maxbase::AreaEntry& area) {
  const std::string indexPath = AreaIndexFilePath(settings, area);
  const std::string pagePath = PageFilePath(settings, area.name);
  platform::LocalDateTime indexTime{}, pageTime{};
  if (!platform::QueryFileTimestamp(names, indexPath, indexTime)) return true;
  if (!platform::QueryFileTimestamp(names, pagePath, pageTime)) return true;
  // Current only when the page was written strictly after the index last changed, as far as
  // the stamps of the file base tell: to the even second.
  const console::PackedStamp index = console::PackStamp(indexTime);
  const console::PackedStamp page = console::PackStamp(pageTime);
  return console::CompareStamps(index.date, index.time, page.date, page.time) >= 0;
}

std::string MainIndexFile(const config::Settings& settings) {
  return std::string(settings.HTMLFILE) + "." + settings.HTMLEXTENSION;
}

std::string IndexPageAddress(const config::Settings& settings, const std::string& fileName) {
  // The name is escaped as the links to the page are (AREALINK), so that a name with a space,
  // "#" or "%" still leads back.
  char escapedName[kAddressLimit];
  return std::string(settings.HTMLLINKPATH) + escape::EncodeUrlText(escapedName, kAddressLimit,
                                                                    fileName.c_str(),
                                                                    tmpl::PageCharRules(settings));
}

}  // namespace generator
