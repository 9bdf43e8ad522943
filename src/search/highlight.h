// The words a result row marks (FILENAMEMARKED, FILEDESCMARKED): where the file was found. In a
// description, each word whose index form (the key the keyword index holds for it) a keyword that
// is not excluded names, whole or as a prefix, and the words of each place where a phrase that is
// not excluded stands; in a name, the whole name where such a keyword names it as the index does.
// A Highlighter takes the keywords apart once for a request's page, so that marking a row reads
// its text in one pass, with storage kept from row to row.
//
// Results: nothing here fails.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "search/keyword_query.h"
#include "search/phrase.h"
#include "search/word_starts.h"
#include "shared/template/template.h"

namespace search {

class Highlighter {
 public:
  // The marks of the keywords of `table`, which must outlive the highlighter (the phrases are
  // views of its texts).
  explicit Highlighter(const KeywordTable& table);
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  // The spans a row marks in a file's name or description, in order and without overlap; valid
  // until the next call.
  std::span<const tmpl::TextSpan> MarkName(std::string_view name);
  std::span<const tmpl::TextSpan> MarkDescription(std::string_view text);

 private:
  // A keyword that is no phrase and not excluded: the words it finds.
  struct ShownKeyword {
    const Keyword* keyword;
    bool prefix;
  };
  bool Finds(std::string_view key) const;
  template <typename Found>
  void ForEachLikelyWord(std::string_view text, Found found) const;
  void AddPhraseSpans(std::string_view text);

  std::vector<ShownKeyword> shown_;
  std::vector<Phrase> phrases_;  // the phrases not excluded
  // The first letters of the shown keywords, and their shortest length: a word that no keyword
  // can find is passed without looking at its index form.
  WordStarts firstLetters_;
  std::size_t shortest_ = SIZE_MAX;
  std::vector<tmpl::TextSpan> words_, spans_;  // kept from row to row
};

// The page's markers, which call `highlighter`; it must outlive them.
tmpl::WordMarker NameMarker(Highlighter& highlighter);
tmpl::WordMarker DescriptionMarker(Highlighter& highlighter);

}  // namespace search
