#include "search/result_page.h"

#include <algorithm>
#include <new>
#include <utility>

#include "search/search.h"
#include "shared/index/contents.h"
#include "shared/template/page_output.h"

namespace search {

int AddResult(ResultList& list, std::int32_t fileRef) {
  auto at = std::lower_bound(list.begin(), list.end(), fileRef);
  if (at != list.end() && *at == fileRef) return 0;
  try {
    list.insert(at, fileRef);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 0;
}

void FreeResults(ResultList& list) {
  list.clear();
  list.shrink_to_fit();
}

void WriteResultPageStart(SearchRequest& request) {
  tmpl::WritePageStart(request.output, config::kFindHeader);
}

void WriteResultPageEnd(SearchRequest& request) {
  tmpl::WritePageEnd(request.output, config::kFindHeader);
}

void WriteHit(SearchRequest& request, std::int32_t fileRef) {
  const SearchProcess& process = request.process;
  const auto [areaNumber, fileNumber] = btindex::SplitFileRef(fileRef);
  if (areaNumber >= process.areas.entries.size()) return;
  const maxbase::AreaEntry& area = process.areas.entries[areaNumber];
  maxbase::FileEntry entry;
  if (!maxbase::ReadFileRecord(process.settings.MAXPATH, area.listPath, area.downloadPath,
                               fileNumber, process.settings.MAXAREAFILES, entry)) {
    return;
  }
  tmpl::WriteFoundFile(request.output, request.hitRow, areaNumber, std::move(entry));
}

void WriteResultPage(SearchRequest& request, ResultList& list) {
  WriteResultPageStart(request);
  for (std::int32_t fileRef : list) WriteHit(request, fileRef);
  FreeResults(list);
}

}  // namespace search
