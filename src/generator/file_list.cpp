// Listing pages of one file area: 200 files a page, Area.Html, Area01.Html, ... Each page keeps the
// page counters that the listing variables show, and every file adds to the run's totals.
#include <algorithm>
#include <cstdio>

#include "generator/listing_pages.h"
#include "generator/page_file.h"
#include "generator/pages.h"
#include "shared/template/link.h"
#include "shared/template/page_output.h"
#include "shared/template/template.h"

namespace generator {
namespace {

constexpr char kNoFilesLine[] = "<P>No files available</P>\r\n";
constexpr std::size_t kPageBuffer = 131072;  // one write for most pages of 200 items

// Page k of the area's listing: no number on the first page, "%02u" of k on the others.
std::string ListPagePath(const config::Settings& settings, const std::string& areaName,
                         std::uint16_t page) {
  char suffix[8] = "";
  if (page > 0) std::snprintf(suffix, sizeof suffix, "%02u", static_cast<unsigned>(page));
  return PageFilePath(settings, areaName, suffix);
}

// Pages of the listing: its rows divided by 200, rounded up, and at least 1.
std::uint16_t ListPageTotal(std::uint32_t rowTotal) {
  std::uint32_t total = (rowTotal + kFilesPerPage - 1) / kFilesPerPage;
  return static_cast<std::uint16_t>(total == 0 ? 1 : total);
}

// The rows of page `page`: 200, except on the last page, which holds the rest.
std::uint32_t RowsOnPage(std::uint32_t rowTotal, std::uint16_t page) {
  const std::uint32_t firstRow = kFilesPerPage * page;
  return std::min<std::uint32_t>(kFilesPerPage, rowTotal - std::min(rowTotal, firstRow));
}

// Files listed among `rowCount` rows from `firstRow` on: empty rows (entries the reader did not
// take) are paged like the others but list nothing, so FILECOUNT does not count them.
std::uint16_t CountListedFiles(const std::vector<maxbase::FileEntry>& rows, std::uint32_t firstRow,
                               std::uint32_t rowCount) {
  const auto first = rows.begin() + firstRow;
  return static_cast<std::uint16_t>(std::count_if(
      first, first + rowCount, [](const maxbase::FileEntry& file) { return !file.IsEmpty(); }));
}

const std::vector<maxbase::FileEntry>& RowsOf(const ListingWriter& writer) {
  return writer.engine.sources.files->rows;
}

// Writes the files of the page's rows, passing over empty rows.
void WriteFileItems(const ListingWriter& writer, std::uint16_t areaIndex, std::uint32_t firstRow,
                    std::uint32_t rowCount, tmpl::PageOutput& output) {
  const std::vector<maxbase::FileEntry>& rows = RowsOf(writer);
  tmpl::PageContext& context = writer.engine.page;
  const std::vector<tmpl::PreparedLine> item =
      tmpl::PrepareTemplateList(writer.engine, writer.settings.templates[config::kFileItem]);
  for (std::uint32_t row = firstRow; row < firstRow + rowCount; ++row) {
    const maxbase::FileEntry& file = rows[row];
    if (file.IsEmpty()) continue;
    output.WritePreparedList(item, areaIndex, static_cast<std::uint16_t>(row));
    context.pageByteSum += file.size;
    context.totalKilobytes += file.size / 1024;
  }
}

// Sets the page values that listing page `page` of the area shows before its file is created.
void StartPageValues(const ListingWriter& writer, const maxbase::AreaEntry& area,
                     std::uint16_t page, const char* returnLinkTitle, const char* returnLinkPath) {
  const std::uint32_t rowTotal = static_cast<std::uint32_t>(RowsOf(writer).size());
  tmpl::PageContext& context = writer.engine.page;
  context.returnLinkPath = returnLinkPath;
  context.returnLinkTitle = returnLinkTitle;
  context.pageName = area.name;
  context.pageDescription = area.description;
  context.pageByteSum = 0;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.pageTotal = ListPageTotal(rowTotal);
  context.pageFileCount =
      CountListedFiles(RowsOf(writer), kFilesPerPage * page, RowsOnPage(rowTotal, page));
}

// The values StartPageValues sets, taken from a page that was not created.
void TakeStartValues(tmpl::PageContext& context, const tmpl::PageContext& from) {
  context.returnLinkPath = from.returnLinkPath;
  context.returnLinkTitle = from.returnLinkTitle;
  context.pageName = from.pageName;
  context.pageDescription = from.pageDescription;
  context.pageByteSum = from.pageByteSum;
  context.pageNumber = from.pageNumber;
  context.pageTotal = from.pageTotal;
  context.pageFileCount = from.pageFileCount;
}

// Writes listing page `page` of the area at `areaIndex` under its temporary name.
ListingDraft DraftOnePage(const ListingWriter& writer, std::uint16_t areaIndex, std::uint16_t page,
                          const char* returnLinkTitle, const char* returnLinkPath) {
  const maxbase::AreaEntry& area = writer.areas.entries[areaIndex];
  tmpl::PageContext& context = writer.engine.page;
  StartPageValues(writer, area, page, returnLinkTitle, returnLinkPath);

  const std::string path = ListPagePath(writer.settings, area.name, page);
  ListingDraft draft{path, StartPageFile(writer.names, writer.settings, path)};
  draft.created = draft.file.IsOpen();
  if (!draft.created) {
    draft.after = context;
    return draft;
  }
  tmpl::BuildFileLinkPrefix(writer.settings, area, context.fileLinkPrefix);
  {
    tmpl::PageOutput output(writer.engine, platform::FileSink(draft.file.file()), kPageBuffer);
    tmpl::WritePageStart(output, config::kFileHeader, areaIndex);
    context.totalFileCount += context.pageFileCount;
    const std::uint32_t rowTotal = static_cast<std::uint32_t>(RowsOf(writer).size());
    if (rowTotal > 0) {
      WriteFileItems(writer, areaIndex, kFilesPerPage * page, RowsOnPage(rowTotal, page), output);
    } else {
      // A fixed line, not a template: an empty area says so whatever the operator's templates
      // hold.
      output.WriteText(kNoFilesLine);
    }
    tmpl::WritePageEnd(output, config::kFileHeader, areaIndex);
  }
  draft.written = draft.file.FinishWriting();
  draft.after = context;
  return draft;
}

}  // namespace

bool ListingDrafts::WrittenFrom(const tmpl::PageContext& context, const std::string& title,
                                const std::string& path) const {
  return context.depth == depth && context.totalFileCount == totalFileCount &&
         context.totalKilobytes == totalKilobytes && title == returnLinkTitle &&
         path == returnLinkPath;
}

ListingDrafts DraftListingPages(const ListingWriter& writer, std::uint16_t areaNumber,
                                std::uint16_t firstPage, const char* returnLinkTitle,
                                const char* returnLinkPath) {
  const tmpl::PageContext& context = writer.engine.page;
  ListingDrafts drafts;
  drafts.rowCount = static_cast<std::uint32_t>(RowsOf(writer).size());
  drafts.depth = context.depth;
  drafts.totalFileCount = context.totalFileCount;
  drafts.totalKilobytes = context.totalKilobytes;
  drafts.returnLinkTitle = returnLinkTitle;
  drafts.returnLinkPath = returnLinkPath;
  for (std::uint16_t page = firstPage; page < ListPageTotal(drafts.rowCount); ++page) {
    drafts.pages.push_back(DraftOnePage(writer, areaNumber, page, returnLinkTitle, returnLinkPath));
    const ListingDraft& last = drafts.pages.back();
    if (!last.created || !last.written) break;
  }
  return drafts;
}

std::uint32_t CommitListingPages(GeneratorRun& run, ListingDrafts& drafts) {
  tmpl::PageContext& context = run.engine.page;
  RunState& state = run.state;
  for (std::size_t page = 0; page < drafts.pages.size(); ++page) {
    ListingDraft& draft = drafts.pages[page];
    // The later pages follow; one that cannot be created or put in place ends the listing there,
    // and the pages already written keep the area listed.
    const std::uint32_t listed = page == 0 ? 0 : drafts.rowCount;
    if (!draft.created) {
      TakeStartValues(context, draft.after);
      ReportPageNotCreated(state, draft.path, draft.file.Failure());
      return listed;
    }
    CountPage(state, draft.path);
    if (!draft.file.Commit()) {
      // A page not put in place adds nothing to the totals, as one that could not be created.
      const std::uint32_t filesBefore = context.totalFileCount;
      const std::uint32_t kilobytesBefore = context.totalKilobytes;
      context = draft.after;
      context.totalFileCount = filesBefore;
      context.totalKilobytes = kilobytesBefore;
      ReportPageNotWritten(state, draft.path, draft.file.Failure(), true);
      return listed;
    }
    context = draft.after;
  }
  return drafts.rowCount;
}

std::uint32_t WriteFileListPage(GeneratorRun& run, std::uint16_t page, const char* returnLinkTitle,
                                const char* returnLinkPath) {
  const auto areaIndex = static_cast<std::uint16_t>(run.state.AreaCursor - 1);
  const ListingWriter writer{run.settings, run.areas, run.names, run.engine};
  const tmpl::PageContext before = run.engine.page;
  ListingDrafts drafts =
      DraftListingPages(writer, areaIndex, page, returnLinkTitle, returnLinkPath);
  run.engine.page = before;  // the commit takes each page's values in its turn
  return CommitListingPages(run, drafts);
}

}  // namespace generator
