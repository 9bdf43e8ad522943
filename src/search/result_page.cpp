#include "search/result_page.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

namespace {

std::vector<tmpl::PreparedLine> PrepareLines(const tmpl::TemplateEngine& engine,
                                             const std::vector<std::string>& lines,
                                             const char* before, const char* after) {
  std::vector<tmpl::PreparedLine> prepared;
  if (before != nullptr) prepared.emplace_back(engine, before);
  for (const std::string& line : lines) prepared.emplace_back(engine, line);
  if (after != nullptr) prepared.emplace_back(engine, after);
  return prepared;
}

// The process's result page lines, prepared by the first request that writes one after the
// settings were read.
const PreparedFindPage& FindPage(SearchRequest& request) {
  std::optional<PreparedFindPage>& kept = request.process.findPage;
  if (!kept) {
    const auto& templates = request.process.settings.templates;
    const tmpl::TemplateEngine& engine = request.engine;
    kept = PreparedFindPage{
        PrepareLines(engine, templates[config::kFindHeader], "%DOCSTART%", nullptr),
        PrepareLines(engine, templates[config::kFindHeader + 1], nullptr, nullptr),
        PrepareLines(engine, templates[config::kFindHeader + 2], nullptr, "%DOCEND%")};
  }
  return *kept;
}

}  // namespace

void WriteResultPageStart(SearchRequest& request) {
  request.output.WritePreparedList(FindPage(request).start, 0, 0);
}

void WriteResultPageEnd(SearchRequest& request) {
  request.output.WritePreparedList(FindPage(request).end, 0, 0);
}

namespace {

using FetchedHits = std::vector<std::optional<maxbase::FileEntry>>;

// The record of each FileRef of the list, by its place in the list; none for a stale reference
// (an unknown area, or a record that cannot be fetched). The records are fetched area by area,
// so that each area's files are opened once for all of its hits, however the list interleaves
// the areas.
FetchedHits FetchHits(SearchRequest& request, const ResultList& list) {
  SearchProcess& process = request.process;
  std::vector<std::size_t> byArea(list.size());
  for (std::size_t i = 0; i < byArea.size(); ++i) byArea[i] = i;
  auto areaOf = [&](std::size_t i) { return btindex::SplitFileRef(list[i]).areaNumber; };
  std::stable_sort(byArea.begin(), byArea.end(),
                   [&](std::size_t a, std::size_t b) { return areaOf(a) < areaOf(b); });
  FetchedHits hits(list.size());
  for (auto run = byArea.begin(); run != byArea.end();) {
    const std::uint16_t areaNumber = areaOf(*run);
    auto runEnd = std::find_if(run, byArea.end(),
                               [&](std::size_t i) { return areaOf(i) != areaNumber; });
    if (areaNumber < process.areas.entries.size()) {
      const maxbase::AreaEntry& area = process.areas.entries[areaNumber];
      maxbase::AreaRecords& records = process.keptAreas.Records(
          request.names, areaNumber, process.settings.MAXPATH, area.listPath, area.downloadPath,
          process.settings.MAXAREAFILES);
      for (auto at = run; at != runEnd; ++at) {
        maxbase::FileEntry entry;
        if (records.FetchRemembered(request.names, btindex::SplitFileRef(list[*at]).fileNumber,
                                    entry)) {
          hits[*at] = std::move(entry);
        }
      }
    }
    run = runEnd;
  }
  process.keptAreas.ForgetUnwatched();
  return hits;
}

}  // namespace

void WriteResultPage(SearchRequest& request, ResultList& list) {
  WriteResultPageStart(request);
  FetchedHits hits = FetchHits(request, list);
  tmpl::FoundFiles found(request.output, request.hitRow, FindPage(request).items);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (hits[i]) found.Write(btindex::SplitFileRef(list[i]).areaNumber, std::move(*hits[i]));
  }
  FreeResults(list);
}

}  // namespace search
