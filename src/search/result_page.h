// The result page both queries end in: the document start and find header lines, a block of find
// item lines for each hit fetched from its area's file database, then the find footer lines and
// the document end. The hits of a page are collected first in a ResultList.
//
// Results: AddResult gives 0, or -1 without memory; the writers report nothing (a stale
// reference writes no lines).
#pragma once

#include <cstdint>
#include <vector>

#include "shared/template/template.h"

namespace search {

struct SearchRequest;

// The lines of a result page taken apart once for the settings they were read from, so that a
// resident process does not parse them again for every request: "%DOCSTART%" and the find
// header lines, the find item lines, the find footer lines and "%DOCEND%".
struct PreparedFindPage {
  std::vector<tmpl::PreparedLine> start, items, end;
};

// FileRefs in ascending order (as signed numbers), each at most once.
using ResultList = std::vector<std::int32_t>;

// Inserts the FileRef in order: 0 (also when it was there already), or -1 when no memory was left.
int AddResult(ResultList& list, std::int32_t fileRef);
void FreeResults(ResultList& list);

// Each writes to the request's response.
// "%DOCSTART%" and the find header lines, for area and file row 0.
void WriteResultPageStart(SearchRequest& request);
// The find footer lines and "%DOCEND%", for area and file row 0.
void WriteResultPageEnd(SearchRequest& request);
// The page start, then the find item lines of every FileRef of the list in order, each for the
// record it names; a stale reference (an unknown area, a record that cannot be fetched) writes
// none. Empties the list.
void WriteResultPage(SearchRequest& request, ResultList& list);

}  // namespace search
