#include "search/result_page.h"

#include <algorithm>
#include <new>
#include <utility>

#include "search/search.h"
#include "shared/index/contents.h"
#include "shared/template/link.h"
#include "shared/template/template.h"

namespace search {
namespace {

void WriteList(SearchRequest& request, int list, std::uint16_t areaIndex) {
  request.output.WriteTemplateList(request.process.settings.templates[list], areaIndex, 0);
}

}  // namespace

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
  request.output.WriteTemplateLine("%DOCSTART%", 0, 0);
  WriteList(request, config::kFindHeader, 0);
}

void WriteResultPageEnd(SearchRequest& request) {
  WriteList(request, config::kFindFooter, 0);
  request.output.WriteTemplateLine("%DOCEND%", 0, 0);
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
  maxbase::FileEntry& row = request.hitRow.rows[0];
  row = std::move(entry);
  tmpl::PageContext& page = request.engine.page;
  tmpl::BuildFileLinkPrefix(process.settings, area, page.fileLinkPrefix);
  ++page.pageFileCount;
  page.pageByteSum += row.size;
  WriteList(request, config::kFindItem, areaNumber);
  // The footer is expanded with row 0 too: it must not see this hit's description.
  row.description.reset();
}

void WriteResultPage(SearchRequest& request, ResultList& list) {
  WriteResultPageStart(request);
  for (std::int32_t fileRef : list) WriteHit(request, fileRef);
  FreeResults(list);
}

}  // namespace search
