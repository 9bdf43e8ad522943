#include "search/highlight.h"

#include <algorithm>

#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

bool IsShown(const Keyword& keyword) { return !(keyword.flags & kExcluded); }

// Sorts the spans and joins those that overlap, in place.
void Merge(std::vector<tmpl::TextSpan>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const tmpl::TextSpan& a, const tmpl::TextSpan& b) { return a.begin < b.begin; });
  std::size_t kept = 0;
  for (const tmpl::TextSpan& span : spans) {
    if (kept > 0 && span.begin < spans[kept - 1].end) {
      spans[kept - 1].end = std::max(spans[kept - 1].end, span.end);
    } else {
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
}

}  // namespace

Highlighter::Highlighter(const KeywordTable& table) {
  for (int k = 0; k < table.count; ++k) {
    const Keyword& keyword = table.slots[k];
    if (!IsShown(keyword)) continue;
    if (keyword.flags & kPhrase) {
      phrases_.push_back(ParsePhrase(keyword.text));
      continue;
    }
    shown_.push_back({&keyword, (keyword.flags & kPrefix) != 0});
    firstLetters_.Add(keyword.text[0]);
    shortest_ = std::min<std::size_t>(shortest_, keyword.length);
  }
}

// True when `key` (a whole name, or a word's index form) is one a shown keyword finds.
bool Highlighter::Finds(std::string_view key) const {
  for (const ShownKeyword& shown : shown_) {
    const Keyword& keyword = *shown.keyword;
    const std::size_t length = keyword.length;
    // A whole keyword finds keys of its own length alone.
    if (shown.prefix ? length > key.size() : length != key.size()) continue;
    if (btindex::IndexCompareKeys(key.data(), static_cast<std::int16_t>(length), keyword.text,
                                  static_cast<std::int16_t>(length)) == 0) {
      return true;
    }
  }
  return false;
}

// Calls found(begin, end) for the span of each word of `text` that begins with a first letter of
// a shown keyword, in order.
template <typename Found>
void Highlighter::ForEachLikelyWord(std::string_view text, Found found) const {
  firstLetters_.ForEach(text, [&](std::size_t begin) {
    std::size_t end = begin + 1;
    while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
    found(begin, end);
    return true;
  });
}

void Highlighter::AddPhraseSpans(std::string_view text) {
  if (phrases_.empty()) return;
  CutWords(text, words_);
  for (const Phrase& phrase : phrases_) search::AddPhraseSpans(text, words_, phrase, spans_);
  Merge(spans_);
}

std::span<const tmpl::TextSpan> Highlighter::MarkName(std::string_view name) {
  spans_.clear();
  if (Finds(name)) {
    spans_.push_back({0, name.size()});
  } else {
    AddPhraseSpans(name);
  }
  return spans_;
}

std::span<const tmpl::TextSpan> Highlighter::MarkDescription(std::string_view text) {
  spans_.clear();
  if (!shown_.empty()) {
    ForEachLikelyWord(text, [this, text](std::size_t begin, std::size_t end) {
      const std::string_view word = text.substr(begin, end - begin);
      // The index form of a word, if it has one, is its word form: what no keyword finds needs
      // no test of its letters.
      const std::string_view form = WordForm(word);
      if (form.size() < shortest_ || !Finds(form) || btindex::IsIndexWord(word) == 0) return;
      spans_.push_back({begin, begin + form.size()});
    });
  }
  // The keywords' spans are in order, one per word: only phrases' need sorting.
  AddPhraseSpans(text);
  return spans_;
}

tmpl::WordMarker NameMarker(Highlighter& highlighter) {
  return [&highlighter](std::string_view name) { return highlighter.MarkName(name); };
}

tmpl::WordMarker DescriptionMarker(Highlighter& highlighter) {
  return [&highlighter](std::string_view text) { return highlighter.MarkDescription(text); };
}

}  // namespace search
