#include "search/date_query.h"

#include <string>

#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

std::string IndexFileName(const config::Settings& settings) {
  return std::string(settings.HTMLPATH) + settings.FINDINDEXFILE;
}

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
  btindex::IndexHandle* index =
      KeptIndexHandle(request.process.dateIndex, IndexFileName(settings));
  if (index == nullptr) {
    WriteResultPageStart(request);
    request.output.WriteText("Error: Listora Idx file not found\r\n");
    return -1;
  }
  const std::uint32_t first = static_cast<std::uint32_t>(page) * kResultsPerPage;
  std::uint32_t accepted = 0;
  bool more = false;
  ResultList results;
  std::int32_t value = 0;
  (void)request.work.Spend(1);  // the look-up: always within the least limit
  const int found = btindex::IndexFind(index, key, &value);
  if (found == btindex::kIndexFound || found == btindex::kIndexAtGreater) {
    do {
      if (!request.work.Spend(1)) break;
      if (accepted >= first + kResultsPerPage) {
        more = true;
        break;
      }
      if (accepted >= first) (void)AddResult(results, value);
      ++accepted;
    } while (btindex::IndexNext(index, &value) == btindex::kIndexDone);
  }
  tmpl::PageContext& context = request.engine.page;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.moreResults = more;
  WriteResultPage(request, results);
  return 0;
}

}  // namespace search
