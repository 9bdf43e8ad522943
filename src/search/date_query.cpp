#include "search/date_query.h"

#include <algorithm>
#include <string>

#include "search/leaf_pass.h"
#include "search/notice.h"
#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

// After a full page the walk counts on to the end of the index within this much work, so that
// the page can name the last result page; beyond it the last page is left unknown.
constexpr std::uint32_t kCountingWork = 2000;

// The date the request names, or the notice that refuses it: a text the key cannot be formed
// from, or digits that name no day, month or year of the calendar. An empty date names every
// file, as the date index's first key does, whichever button was chosen.
bool DateRefused(SearchRequest& request, const char* dateText,
                 char (&key)[btindex::kDateQueryLength + 1], Notice& notice) {
  const RequestParameters& parameters = request.parameters;
  if (!btindex::FormDateKey(dateText, key)) {
    notice = Notice::kRefusedDate;
    return true;
  }
  const bool empty = key[0] == '\0';
  if (!parameters.dateAccepted || (!empty && !btindex::NamesCalendarDate(dateText))) {
    notice = Notice::kNotADate;
    return true;
  }
  return false;
}

// Every entry from the date on counts, up to the end of the index.
bool AnyKey(const char*) { return true; }

// Counts the entries from the cursor on to the end of the index within `work`; false when the
// work ran out first.
bool CountToTheEnd(const OpenIndex& index, CountedWalk& walk, std::int32_t value, WorkLimit& work) {
  walk.first = UINT32_MAX;  // no page to come: whole leaves are passed from here on
  for (;;) {
    if (!work.Spend(1)) return false;
    bool ended = false;
    if (PassWholeLeaf(index, AnyKey, walk, value, ended)) {
      if (ended) return true;
      continue;
    }
    ++walk.counted;
    if (btindex::IndexNext(index.engine, index.handle, &value) != btindex::Result::kOk) return true;
  }
}

}  // namespace

int RunDateQuery(SearchRequest& request, const char* dateText, std::int16_t page) {
  const config::Settings& settings = request.process.settings;
  if (!settings.FINDENABLE) return WritePageWithNotice(request, Notice::kFindOff);
  char key[btindex::kDateQueryLength + 1];
  if (Notice refusal; DateRefused(request, dateText, key, refusal)) {
    return WritePageWithNotice(request, refusal);
  }
  btindex::IndexHandle* handle =
      KeptIndexHandle(request, request.process.dateIndex, request.process.site.DateIndex().path);
  if (handle == nullptr) return WritePageWithNotice(request, Notice::kIndexMissing);
  const OpenIndex index{request.process.engine, handle};
  CountedWalk walk;
  walk.first = static_cast<std::uint32_t>(page) * kResultsPerPage;
  bool more = false;
  ResultList results;
  std::int32_t value = 0;
  (void)request.work.Spend(1);  // the look-up: always within the least limit
  const btindex::Result found = btindex::IndexFind(index.engine, handle, key, &value);
  if (found == btindex::Result::kFound || found == btindex::Result::kGreater) {
    for (;;) {
      // A leaf passed whole is one block read: one unit, as a step is.
      if (!request.work.Spend(1)) break;
      bool ended = false;
      if (PassWholeLeaf(index, AnyKey, walk, value, ended)) {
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
  TellWalkEnding(request, walk.counted, more);
  if (more) {
    // The counting is the request's work too, but never what stops it.
    WorkLimit counting(std::min(kCountingWork, request.work.Left()));
    const std::uint32_t before = counting.Left();
    if (CountToTheEnd(index, walk, value, counting)) {
      context.pageCount =
          static_cast<std::uint16_t>((walk.counted + kResultsPerPage - 1) / kResultsPerPage);
    }
    (void)request.work.Spend(before - counting.Left());
  }
  WriteResultPage(request, results);
  return 0;
}

}  // namespace search
