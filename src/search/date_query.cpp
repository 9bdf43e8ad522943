#include "search/date_query.h"

#include <string>

#include "search/leaf_pass.h"
#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

}  // namespace

int RunDateQuery(SearchRequest& request, const char* dateText, std::int16_t page) {
  const config::Settings& settings = request.process.settings;
  if (!settings.FINDENABLE) {
    WriteResultPageStart(request);
    request.output.WriteText("Find function not available\r\n");
    return 0;
  }
  char key[btindex::kDateQueryLength + 1];
  if (!btindex::FormDateKey(dateText, key)) {
    WriteResultPageStart(request);
    return -1;
  }
  btindex::IndexHandle* handle =
      KeptIndexHandle(request, request.process.dateIndex, request.process.site.DateIndex().path);
  if (handle == nullptr) {
    WriteResultPageStart(request);
    request.output.WriteText("Error: Listora Idx file not found\r\n");
    return -1;
  }
  const OpenIndex index{request.process.engine, handle};
  CountedWalk walk;
  walk.first = static_cast<std::uint32_t>(page) * kResultsPerPage;
  bool more = false;
  ResultList results;
  std::int32_t value = 0;
  (void)request.work.Spend(1);  // the look-up: always within the least limit
  const btindex::Result found = btindex::IndexFind(index.engine, handle, key, &value);
  // Every entry from the date on counts, up to the end of the index.
  const auto anyKey = [](const char*) { return true; };
  if (found == btindex::Result::kFound || found == btindex::Result::kGreater) {
    for (;;) {
      // A leaf passed whole is one block read: one unit, as a step is.
      if (!request.work.Spend(1)) break;
      bool ended = false;
      if (PassWholeLeaf(index, anyKey, walk, value, ended)) {
        if (ended) break;
        continue;
      }
      if (walk.counted >= walk.first + kResultsPerPage) {
        more = true;
        break;
      }
      if (walk.counted >= walk.first) (void)AddResult(results, value);
      ++walk.counted;
      if (btindex::IndexNext(index.engine, handle, &value) != btindex::Result::kOk) break;
    }
  }
  tmpl::PageContext& context = request.engine.page;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.moreResults = more;
  WriteResultPage(request, results);
  return 0;
}

}  // namespace search
