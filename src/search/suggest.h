// Keyword suggestions as a visitor types (SEARCHSUGGEST, with SEARCHENABLE): Action=Suggest with
// the text typed so far in SearchStr is answered in the OpenSearch suggestions format,
// application/x-suggestions+json: ["text", ["completion", ...]]. The last word of the text (after
// its last space, without the controls + - and the double quote in front of it) is the prefix;
// each completion is the text with that word completed to a key of the keyword index that
// begins with it (in lower case), at most kMostSuggestions of them, the keys with the most
// entries (files) first, keys of equal counts in index order. The index holds the files of the
// published areas only, so nothing is suggested that the visitor may not find.
//
// Counting a prefix's entries may cost much (a one-letter prefix begins millions of entries), so
// a key's entries are counted a leaf at a time, never entry by entry: a leaf that ends with the
// key is counted whole (one unit), and where the key ends inside a leaf, one look-up past its
// last entry gives the count (one more). The count stops after kSuggestionWork such units (as
// SEARCHWORKLIMIT counts a search's; SEARCHWORKLIMIT too, when it is lower); the keys counted
// until then are ranked, the last of them perhaps in part.
//
// Results: SuggestKeys gives the keys found; AnswerSuggestions the exit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/leaf_pass.h"
#include "search/work_limit.h"

namespace search {

struct SearchRequest;

inline constexpr std::size_t kMostSuggestions = 10;
inline constexpr std::uint32_t kSuggestionWork = 20000;

struct KeyCount {
  std::string key;  // as the index spells it
  std::uint32_t entries;
};

// The keys of the index that begin with `prefix` (ASCII case ignored), at most `most`, the keys
// with the most entries first and equal counts in index order, counted within `work`.
std::vector<KeyCount> SuggestKeys(const OpenIndex& index, std::string_view prefix, std::size_t most,
                                  WorkLimit& work);

// The text before the word being typed, and that word, as the suggestions complete it; an empty
// word when there is none to complete (the text ends in a space or a control, or the word holds
// '*' or '"').
struct TypedWord {
  std::string_view before;
  std::string_view word;
};
TypedWord LastTypedWord(std::string_view text);

// Answers the request's suggestions: 200 with the completions, also none; 500 with none when
// the keyword index cannot be opened. The exit code is kExitAnswered.
int AnswerSuggestions(SearchRequest& request);

}  // namespace search
