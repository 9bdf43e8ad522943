// The main index page and the index pages of the BBS's divisions. One shared cursor walks the area
// table once, in order: a division's page is written by a call one level deeper and ends at the
// division's own end row; each file area's listing pages are rewritten only when its file database
// changed since they were written.
#include <string>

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
// published area is read here once per run, current or not, so the line comes once per area.
void ReportFilesLeftOut(const maxbase::FileTable& files, const maxbase::AreaEntry& area) {
  if (files.leftOut == 0) return;
  const std::uint32_t total = static_cast<std::uint32_t>(files.rows.size()) + files.leftOut;
  console::Diagnose("area " + area.name + ": " + std::to_string(files.leftOut) + " of its " +
                    std::to_string(total) + " files are left out, since only " +
                    std::to_string(files.capacity) +
                    " are read from an area; MAXAREAFILES sets how many");
}

// Adds the files of a current area to the run's totals, as its listing pages did when written.
void AddCurrentAreaTotals(GeneratorRun& run, const maxbase::AreaEntry& area) {
  maxbase::FileTable& files = run.files;
  console::Report report;
  const bool read = maxbase::ReadAreaFileSizes(run.names, files, run.settings.MAXPATH,
                                               area.listPath, area.downloadPath, report);
  PrintReport(report);
  if (!read) return;
  ReportFilesLeftOut(files, area);
  tmpl::PageContext& context = run.engine.page;
  for (const maxbase::FileEntry& file : files.rows) {
    if (file.IsEmpty()) continue;  // a row the reader did not take lists no file
    ++context.totalFileCount;
    context.totalKilobytes += file.size / 1024;
  }
}

// How the pages below an index page link back to it.
struct ReturnLink {
  const std::string& title;  // the index page's name
  const std::string& path;   // the index page's address
};

// Rewrites the listing pages of the file area at the cursor when they are outdated; true when
// the area is to be listed on this page. Kept out of line: division pages nest as deep as the
// area table goes, and the locals of reading an area would otherwise weigh on every level.
[[gnu::noinline]] bool HandleFileArea(GeneratorRun& run, const maxbase::AreaEntry& area,
                                      const ReturnLink& back) {
  const std::size_t areaRow = run.state.AreaCursor - 1;
  if (!IsAreaPageOutdated(run, areaRow)) {
    ++run.state.PageCount;
    AddCurrentAreaTotals(run, area);
    return true;
  }
  maxbase::FileTable& files = run.files;
  console::Report report;
  const bool read = maxbase::ReadAreaFiles(run.names, files, run.settings.MAXPATH, area.listPath,
                                           area.downloadPath, report);
  PrintReport(report);
  if (!read) return false;
  ReportFilesLeftOut(files, area);
  const bool shown = WriteFileListPage(run, 0, back.title.c_str(), back.path.c_str()) > 0;
  maxbase::FreeFileDescriptions(files);
  return shown;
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
    return WriteAreaIndexPage(run, fileName.c_str(), entry.name.c_str(),
                              entry.description.c_str(), back.title.c_str(),
                              back.path.c_str()) > 0;
  }
  return listable && HandleFileArea(run, entry, back);
}

}  // namespace

std::uint16_t WriteAreaIndexPage(GeneratorRun& run, const char* fileName, const char* pageName,
                                 const char* pageDescription, const char* returnLinkTitle,
                                 const char* returnLinkPath) {
  const config::Settings& settings = run.settings;
  tmpl::PageContext& context = run.engine.page;

  // This page's address is the return link of every page below it. The name is escaped as the
  // links to the page are (AREALINK), so that a name with a space, "#" or "%" still leads back.
  char escapedName[kAddressLimit];
  const std::string address =
      std::string(settings.HTMLLINKPATH) +
      escape::EncodeUrlText(escapedName, kAddressLimit, fileName, tmpl::PageCharRules(settings));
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
  const config::Settings& settings = run.settings;
  const maxbase::AreaEntry& area = run.areas.entries[areaRow];
  const std::string indexPath =
      maxbase::DatabaseBaseName(settings.MAXPATH, area.listPath, area.downloadPath) + ".Idx";
  const std::string pagePath = PageFilePath(settings, area.name);
  PrintProgress(run.state, "Checking", run.state.PageCount + 1, indexPath);

  platform::LocalDateTime indexTime{}, pageTime{};
  if (!platform::QueryFileTimestamp(run.names, indexPath, indexTime)) return true;
  if (!platform::QueryFileTimestamp(run.names, pagePath, pageTime)) return true;
  // Current only when the page was written strictly after the index last changed, as far as
  // the stamps of the file base tell: to the even second.
  const console::PackedStamp index = console::PackStamp(indexTime);
  const console::PackedStamp page = console::PackStamp(pageTime);
  return console::CompareStamps(index.date, index.time, page.date, page.time) >= 0;
}

}  // namespace generator
