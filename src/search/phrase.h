// Phrases: a keyword written in double quotes with a space inside ("shareware episode") stands
// for its words in that order. A text is cut into words as the keyword index cuts descriptions
// (at spaces, tabs and line ends), each word compared in its word form (one final "." dropped)
// as the index compares keys (ASCII letter case ignored). The words that the index holds as
// description words (3 to 20 letters and digits, no stop word) are the phrase's looked-up
// words: a file can hold the phrase only where each of them is among its keys. The phrase holds
// for a file whose name or whose description has all of the phrase's words, one after the other.
//
// Results: nothing here fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "search/word_starts.h"
#include "shared/index/contents.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/template.h"

namespace search {

struct SearchRequest;

struct Phrase {
  std::vector<std::string_view> words;     // every word, in order (views of the keyword's text)
  std::vector<std::string_view> lookedUp;  // the words the index holds, in word form, in order
  WordStarts firstLetter;                  // of the first word: where the phrase may begin
};

// The phrase of a keyword's text (its ';' already spaces).
Phrase ParsePhrase(std::string_view text);

// The word form of a word: without one final '.'.
std::string_view WordForm(std::string_view word);

// Calls found(begin, end) for the span of each word of `text`, in order.
template <typename Found>
void ForEachWord(std::string_view text, Found found) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && btindex::IsWordSeparator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
    if (end > at) found(at, end);
    at = end;
  }
}

// The spans of the words of `text`, in order, into `words` (emptied first).
void CutWords(std::string_view text, std::vector<tmpl::TextSpan>& words);

// Appends to `spans` the spans of `text`'s words (`words`, as CutWords cut them), each in its
// word form, where the phrase stands in it: every occurrence, in order.
void AddPhraseSpans(std::string_view text, const std::vector<tmpl::TextSpan>& words,
                    const Phrase& phrase, std::vector<tmpl::TextSpan>& spans);

// True when the file's name or description holds the phrase.
bool FileHoldsPhrase(const maxbase::FileEntry& file, const Phrase& phrase);

// The records of the files a query tests for a phrase, fetched from the areas' databases as the
// result pages fetch theirs; the last one is kept, so that a file tested for several phrases is
// read once, its names looked up through the request's, and one that holds a phrase is
// remembered by its area for the result page. An area kept from request to request keeps its
// record numbers, read at its first test after the request that opened it. A fetch costs
// kRecordReadWork units of the request's work, kAreaOpenWork more when it opens the area's files
// and IndexReadWork more when it reads the record numbers.
class PhraseRecords {
 public:
  explicit PhraseRecords(SearchRequest& request) : request_(request) {}
  // True when the file of `fileRef` is in the area table and holds the phrase.
  bool Holds(std::int32_t fileRef, const Phrase& phrase);

 private:
  SearchRequest& request_;
  bool fetched_ = false;  // a record was fetched: the one of lastRef_, or none for it
  std::int32_t lastRef_ = 0;
  std::optional<maxbase::FileEntry> last_;
  maxbase::AreaRecords* area_ = nullptr;  // last_'s area until last_ is remembered there
};

}  // namespace search
