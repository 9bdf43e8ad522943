// What a result page tells the visitor about a request beside its hits, or in place of them: a
// search that is switched off, no word to search for, a missing index, a date that is no date, a
// search stopped at its work limit, a page past the end of the results. Each notice has the
// line that result pages have always written after their header, the words a visitor reads
// where the templates place notices (%SEARCHMESSAGE%, in the find header or footer), and the
// status of the answer. Templates that place notices get them there and nowhere else; others
// get the lines as they always were.
//
// Results: WritePageWithNotice gives what the query returns (0, or -1 when the caller adds
// "Error: searching file base"); nothing else here fails.
#pragma once

#include <cstdint>

#include "shared/config/settings.h"

namespace search {

struct SearchRequest;

enum class Notice {
  kSearchOff,     // SEARCHENABLE is off
  kFindOff,       // FINDENABLE is off
  kNoWords,       // no keyword of three characters or more
  kIndexMissing,  // the query's index cannot be opened
  kRefusedDate,   // a date text with a character that is neither a digit nor a separator
  kNotADate,      // digits and separators that name no day, month or year of the calendar
  kWorkLimit,     // the search stopped at SEARCHWORKLIMIT
  kPastTheEnd,    // a page after the last one
};

// True when a find header or footer line of the Settings names %SEARCHMESSAGE% (any case).
bool PlacesNotices(const config::Settings& settings);

// Gives the request's answer the notice's status and, where the templates place notices, its
// words; `lastPage` (1 for the first, 0 for none) is the page a kPastTheEnd notice links to.
void Tell(SearchRequest& request, Notice notice, std::uint16_t lastPage = 0);

// True when the notice's own line is written after the page's header: the templates do not
// place notices.
bool WritesNoticeLine(const SearchRequest& request);

// After a query's walk, with `counted` the entries it counted and `more` whether one lies beyond
// the page: tells a search stopped at its work limit, or a page past the end of the results (with
// the last page there is), and else notes the last page where the walk reached it.
void TellWalkEnding(SearchRequest& request, std::uint32_t counted, bool more);

// Tells the notice, then writes the page start and, unless the templates place notices, its
// line; returns -1 for the notices after which result pages have always added "Error: searching
// file base" (kIndexMissing, kRefusedDate), else 0.
int WritePageWithNotice(SearchRequest& request, Notice notice);

}  // namespace search
