// The new-file query: every file dated on or after a start date, from one lower-bound look-up in
// the date index and a forward walk, cut into pages of 200.
//
// Results: RunDateQuery gives 0 or -1 (search.h).
#pragma once

#include <cstdint>

namespace search {

struct SearchRequest;

// Writes the page start, the hits of page `page` (0 first) and sets the page number and the
// more-results flag; returns 0, or -1 when the date text is no date or the date index cannot be
// opened.
int RunDateQuery(SearchRequest& request, const char* dateText, std::int16_t page);

}  // namespace search
