// The static page of new files: the result-page templates, filled as the search program fills
// them for a new-file search from the window's first day, so the page looks like one without the
// search program having to run. It is written after the count line and not counted in it.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "generator/new_files.h"
#include "generator/page_file.h"
#include "generator/run_state.h"
#include "shared/template/link.h"
#include "shared/template/template.h"

namespace generator {
namespace {

constexpr std::size_t kPageBuffer = 32768;

void SetPageContext(const NewFiles& newFiles) {
  const config::Settings& settings = Settings();
  char firstDay[sizeof(tmpl::PageContext::FormDate) + 8];
  std::snprintf(firstDay, sizeof firstDay, "%04u-%02u-%02u", newFiles.firstDay.year,
                newFiles.firstDay.month, newFiles.firstDay.day);
  tmpl::PageContext& page = Engine().page;
  page.returnLinkPath =
      std::string(settings.HTMLLINKPATH) + settings.HTMLFILE + "." + settings.HTMLEXTENSION;
  page.returnLinkTitle = "Main Index";
  page.pageName = "New Files";
  page.pageDescription = std::string("New files from ") + firstDay;
  page.searchText.clear();
  std::memcpy(page.FormDate, firstDay, sizeof page.FormDate - 1);
  page.FormDate[sizeof page.FormDate - 1] = '\0';
  page.DateChoice = tmpl::kDateEntry;
  page.queryKind = tmpl::kDateQuery;
  page.pageNumber = 1;
  page.pageTotal = 0;
  page.moreResults = false;
  page.depth = 0;
  page.pageFileCount = 0;
  page.pageByteSum = 0;
}

// One file through the find item lines, seen by the templates as FileTable row 0 as the search
// program shows a hit.
void WriteNewFile(const NewFile& file, tmpl::PageOutput& output) {
  maxbase::FileEntry& row = Files().rows[0];
  row = file.entry;
  tmpl::PageContext& page = Engine().page;
  tmpl::BuildFileLinkPrefix(Settings(), Areas().entries[file.areaNumber], page.fileLinkPrefix);
  ++page.pageFileCount;
  page.pageByteSum += row.size;
  output.WriteTemplateList(Settings().templates[config::kFindItem], file.areaNumber, 0);
  // The footer is expanded with row 0 too: it must not see this file's description.
  row.description.reset();
}

}  // namespace

void WriteNewFilesPage(const NewFiles& newFiles) {
  const config::Settings& settings = Settings();
  SetPageContext(newFiles);
  Files().rows.assign(1, maxbase::FileEntry{});
  PageFile page(PageFilePath(settings.NEWFILESPAGE), kPageBuffer);
  if (!page.IsOpen()) return;
  tmpl::PageOutput& output = page.Output();
  output.WriteTemplateLine("%DOCSTART%", 0, 0);
  output.WriteTemplateList(settings.templates[config::kFindHeader], 0, 0);
  for (const NewFile& file : newFiles.files) WriteNewFile(file, output);
  output.WriteTemplateList(settings.templates[config::kFindFooter], 0, 0);
  output.WriteTemplateLine("%DOCEND%", 0, 0);
  (void)page.Finish();  // a page that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
