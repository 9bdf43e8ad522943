// The static page of new files: the result-page templates, filled as the search program fills
// them for a new-file search from the window's first day, so the page looks like one without the
// search program having to run. It is written after the count line and not counted in it.
#include <cstdio>
#include <cstring>
#include <string>

#include "generator/new_files.h"
#include "generator/page_file.h"
#include "shared/template/link.h"
#include "shared/template/page_output.h"

namespace generator {
namespace {

constexpr std::size_t kPageBuffer = 32768;

void SetPageContext(const config::Settings& settings, const NewFiles& newFiles,
                    tmpl::PageContext& page) {
  char firstDay[sizeof(tmpl::PageContext::FormDate) + 8];
  std::snprintf(firstDay, sizeof firstDay, "%04u-%02u-%02u", newFiles.firstDay.year,
                newFiles.firstDay.month, newFiles.firstDay.day);
  page.returnLinkPath = tmpl::MainIndexAddress(settings);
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

}  // namespace

void WriteNewFilesPage(GeneratorRun& run, const NewFiles& newFiles) {
  const config::Settings& settings = run.settings;
  SetPageContext(settings, newFiles, run.engine.page);
  // The files are shown as the search program shows its hits: each as FileTable row 0.
  run.files.rows.assign(1, maxbase::FileEntry{});
  PageFile page(run, PageFilePath(settings, settings.NEWFILESPAGE), kPageBuffer);
  if (!page.IsOpen()) return;
  tmpl::PageOutput& output = page.Output();
  tmpl::WritePageStart(output, config::kFindHeader);
  tmpl::FoundFiles found(output, run.files);
  for (const NewFile& file : newFiles.files) found.Write(file.areaNumber, file.entry);
  tmpl::WritePageEnd(output, config::kFindHeader);
  (void)page.Finish();  // a page that fails is reported and counted there; nothing else to undo
}

}  // namespace generator
