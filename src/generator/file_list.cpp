// Listing pages of one file area: 200 files a page, Area.Html, Area01.Html, ... Each page keeps the
// page counters that the listing variables show, and every file adds to the run's totals.
#include <algorithm>
#include <cstdio>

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

// Pages of the listing: the file count divided by 200, rounded up, and at least 1.
std::uint16_t ListPageTotal(std::uint32_t fileCount) {
  std::uint32_t total = (fileCount + kFilesPerPage - 1) / kFilesPerPage;
  return static_cast<std::uint16_t>(total == 0 ? 1 : total);
}

// Writes the files of the page's rows, passing over empty rows (entries the reader did not take).
void WriteFileItems(GeneratorRun& run, std::uint16_t areaIndex, std::uint32_t firstRow,
                    tmpl::PageOutput& output) {
  const std::vector<maxbase::FileEntry>& rows = run.files.rows;
  tmpl::PageContext& context = run.engine.page;
  const std::size_t endRow = std::min<std::size_t>(firstRow + context.pageFileCount, rows.size());
  const std::vector<tmpl::PreparedLine> item =
      tmpl::PrepareTemplateList(run.engine, run.settings.templates[config::kFileItem]);
  for (std::size_t row = firstRow; row < endRow; ++row) {
    const maxbase::FileEntry& file = rows[row];
    if (file.IsEmpty()) continue;
    output.WritePreparedList(item, areaIndex, static_cast<std::uint16_t>(row));
    context.pageByteSum += file.size;
    context.totalKilobytes += file.size / 1024;
  }
}

// Writes listing page `page` of the area at `areaIndex`; false when it cannot be created or put
// in place.
bool WriteOneListPage(GeneratorRun& run, std::uint16_t areaIndex, std::uint16_t page,
                      const char* returnLinkTitle, const char* returnLinkPath) {
  const config::Settings& settings = run.settings;
  const maxbase::AreaEntry& area = run.areas.entries[areaIndex];
  const std::uint32_t fileCount = static_cast<std::uint32_t>(run.files.rows.size());
  const std::uint16_t pageTotal = ListPageTotal(fileCount);

  tmpl::PageContext& context = run.engine.page;
  context.returnLinkPath = returnLinkPath;
  context.returnLinkTitle = returnLinkTitle;
  context.pageName = area.name;
  context.pageDescription = area.description;
  context.pageByteSum = 0;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.pageTotal = pageTotal;
  context.pageFileCount = static_cast<std::uint16_t>(
      page + 1 < pageTotal ? kFilesPerPage : fileCount - kFilesPerPage * (pageTotal - 1u));

  PageFile file(run, ListPagePath(settings, area.name, page), kPageBuffer);
  if (!file.IsOpen()) return false;
  file.Count();
  tmpl::BuildFileLinkPrefix(settings, area, context.fileLinkPrefix);
  const std::uint32_t filesBefore = context.totalFileCount;
  const std::uint32_t kilobytesBefore = context.totalKilobytes;

  tmpl::PageOutput& output = file.Output();
  tmpl::WritePageStart(output, config::kFileHeader, areaIndex);
  context.totalFileCount += context.pageFileCount;
  if (fileCount > 0) {
    WriteFileItems(run, areaIndex, kFilesPerPage * page, output);
  } else {
    // A fixed line, not a template: an empty area says so whatever the operator's templates hold.
    output.WriteText(kNoFilesLine);
  }
  tmpl::WritePageEnd(output, config::kFileHeader, areaIndex);
  if (file.Finish()) return true;
  // A page not put in place adds nothing to the totals, as one that could not be created.
  context.totalFileCount = filesBefore;
  context.totalKilobytes = kilobytesBefore;
  return false;
}

}  // namespace

std::uint32_t WriteFileListPage(GeneratorRun& run, std::uint16_t page, const char* returnLinkTitle,
                                const char* returnLinkPath) {
  const auto areaIndex = static_cast<std::uint16_t>(run.state.AreaCursor - 1);
  const std::uint32_t fileCount = static_cast<std::uint32_t>(run.files.rows.size());
  if (!WriteOneListPage(run, areaIndex, page, returnLinkTitle, returnLinkPath)) return 0;
  // The later pages follow; one that cannot be created or put in place ends the listing there,
  // and the pages already written keep the area listed.
  for (std::uint16_t next = page + 1; next < ListPageTotal(fileCount); ++next) {
    if (!WriteOneListPage(run, areaIndex, next, returnLinkTitle, returnLinkPath)) break;
  }
  return fileCount;
}

}  // namespace generator
