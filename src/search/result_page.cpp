#include "search/result_page.h"

#include <algorithm>
#include <new>
#include <utility>

#include "search/search.h"
#include "shared/template/link.h"
#include "shared/template/template.h"

namespace search {
namespace {

void WriteList(int list, std::uint16_t areaIndex) {
  State().output->WriteList(State().settings.templates[list], areaIndex, 0);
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

void WriteResultPageStart() {
  State().output->WriteLine("%DOCSTART%", 0, 0);
  WriteList(config::kFindHeader, 0);
}

void WriteResultPageEnd() {
  WriteList(config::kFindFooter, 0);
  State().output->WriteLine("%DOCEND%", 0, 0);
}

void WriteHit(std::int32_t fileRef) {
  SearchState& state = State();
  const auto areaNumber = static_cast<std::uint16_t>(fileRef & 0xFFFF);
  const auto fileNumber = static_cast<std::uint16_t>(static_cast<std::uint32_t>(fileRef) >> 16);
  if (areaNumber >= state.areas.entries.size()) return;
  const maxbase::AreaEntry& area = state.areas.entries[areaNumber];
  maxbase::FileEntry entry;
  if (!maxbase::ReadFileRecord(state.settings.MAXPATH, area.listPath, area.downloadPath,
                               fileNumber, state.settings.MAXAREAFILES, entry)) {
    return;
  }
  maxbase::FileEntry& row = state.files.rows[0];
  row = std::move(entry);
  tmpl::PageContext& page = tmpl::Page();
  tmpl::BuildFileLinkPrefix(areaNumber, page.fileLinkPrefix);
  ++page.pageFileCount;
  page.pageByteSum += row.size;
  WriteList(config::kFindItem, areaNumber);
  // The footer is expanded with row 0 too: it must not see this hit's description.
  row.description.reset();
}

void WriteResultPage(ResultList& list) {
  WriteResultPageStart();
  for (std::int32_t fileRef : list) WriteHit(fileRef);
  FreeResults(list);
}

}  // namespace search
