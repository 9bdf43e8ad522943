// The keyword query: the search text cut into keywords with their controls ('+' required, '-'
// excluded, '*' prefix, double quotes for a keyword with controls inside or for a phrase), each
// keyword that is not excluded walked in the keyword index, the files found joined with those of
// the other keywords (intersection.h), and the accepted entries cut into pages of 200. A phrase
// (phrase.h) is walked through its first looked-up word; a file found so holds it only where its
// other looked-up words are among its keys and its record holds the words in order.
//
// Results: RunKeywordQuery gives 0 or -1 (search.h).
#pragma once

#include <cstdint>

namespace search {

struct SearchRequest;

inline constexpr int kKeywordSlots = 32;
inline constexpr int kMaxKeywords = 31;
inline constexpr int kKeywordLength = 63;  // a longer keyword is cut

// kPhrase marks a keyword written in double quotes with a space inside; a phrase is never a
// prefix, whatever a '*' in front of it marked.
enum KeywordFlag : std::uint8_t { kRequired = 1, kExcluded = 2, kPrefix = 4, kPhrase = 8 };

struct Keyword {
  char text[kKeywordLength + 1];
  std::uint8_t flags;
  std::uint8_t length;  // of the text, which every index entry walked is compared with
};

struct KeywordTable {
  Keyword slots[kKeywordSlots];
  int count;  // slots filled, at most kMaxKeywords
};

// Fills the table from the search text. A '+' or '-' marks the slot the next stored keyword takes;
// a '*' marks the slot of the word it ends. Words shorter than any the index holds (3 characters,
// kMinIndexWord) are dropped, leaving their flags to the next keyword; a ';' in a word becomes a
// space; after 31 keywords the rest is ignored. A quoted word that holds a space is a phrase
// (kPhrase), dropped as a short word is when none of its words is one the index holds.
void ParseSearchText(const char* text, KeywordTable& table);

// Runs the request's keywords (parsed from `searchText`) over the keyword index: writes the page
// start, the hits of page `page` (0 first) and sets the page number and the more-results flag;
// returns 0, or -1 when the keyword index cannot be opened.
int RunKeywordQuery(SearchRequest& request, const char* searchText, std::int16_t page);

}  // namespace search
