// The accepted entries of a keyword query, counted in walk order and cut into pages of 200:
// a page lists the distinct files of its entries, and the entry after it sets the more-results
// flag and ends the query.
#pragma once

#include <cstdint>

#include "search/leaf_pass.h"
#include "search/result_page.h"
#include "search/search.h"

namespace search {

// The state of one query: accepted entries counted so far and the page being collected.
struct Paging {
  CountedWalk walk;  // counts the accepted entries
  bool more = false;
  ResultList results;
};

// Counts one accepted entry; false once the first entry beyond the page is reached.
inline bool TakeAccepted(Paging& paging, std::int32_t fileRef) {
  CountedWalk& walk = paging.walk;
  if (walk.counted >= walk.first + kResultsPerPage) {
    paging.more = true;
    return false;
  }
  if (walk.counted >= walk.first) (void)AddResult(paging.results, fileRef);
  ++walk.counted;
  return true;
}

// Counts `entries` accepted entries at once when all of them lie before the page; false, with
// nothing counted, when they do not.
inline bool CountBeforePage(Paging& paging, std::uint32_t entries) {
  CountedWalk& walk = paging.walk;
  if (walk.counted > walk.first || walk.first - walk.counted < entries) return false;
  walk.counted += entries;
  return true;
}

}  // namespace search
