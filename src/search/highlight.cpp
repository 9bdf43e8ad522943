#include "search/highlight.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "search/phrase.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

bool Shown(const Keyword& keyword) { return !(keyword.flags & kExcluded); }

// True when `key` (a whole name, or a word's index form) is one the keyword finds.
bool KeywordFinds(const Keyword& keyword, std::string_view key) {
  const std::size_t length = keyword.length;
  const std::size_t compared = (keyword.flags & kPrefix) ? length : key.size();
  if (compared > key.size()) return false;
  return btindex::IndexCompareKeys(key.data(), static_cast<std::int16_t>(compared), keyword.text,
                                   static_cast<std::int16_t>(length)) == 0;
}

// Sorts the spans and joins those that overlap.
void Merge(std::vector<tmpl::TextSpan>& spans) {
  std::sort(spans.begin(), spans.end(),
            [](const tmpl::TextSpan& a, const tmpl::TextSpan& b) { return a.begin < b.begin; });
  std::vector<tmpl::TextSpan> merged;
  for (const tmpl::TextSpan& span : spans) {
    if (!merged.empty() && span.begin < merged.back().end) {
      merged.back().end = std::max(merged.back().end, span.end);
    } else {
      merged.push_back(span);
    }
  }
  spans = std::move(merged);
}

void AddPhraseSpans(const KeywordTable& table, std::string_view text,
                    std::vector<tmpl::TextSpan>& spans) {
  for (int k = 0; k < table.count; ++k) {
    const Keyword& keyword = table.slots[k];
    if (!(keyword.flags & kPhrase) || !Shown(keyword)) continue;
    for (const tmpl::TextSpan& span : PhraseSpans(text, ParsePhrase(keyword.text))) {
      spans.push_back(span);
    }
  }
}

}  // namespace

tmpl::WordMarker NameMarker(const KeywordTable& table) {
  return [&table](std::string_view name, std::vector<tmpl::TextSpan>& spans) {
    for (int k = 0; k < table.count; ++k) {
      const Keyword& keyword = table.slots[k];
      if (!(keyword.flags & kPhrase) && Shown(keyword) && KeywordFinds(keyword, name)) {
        spans.push_back({0, name.size()});
        return;
      }
    }
    AddPhraseSpans(table, name, spans);
    Merge(spans);
  };
}

tmpl::WordMarker DescriptionMarker(const KeywordTable& table) {
  return [&table](std::string_view text, std::vector<tmpl::TextSpan>& spans) {
    for (const tmpl::TextSpan& word : WordSpans(text)) {
      const std::size_t length =
          btindex::IsIndexWord(text.substr(word.begin, word.end - word.begin));
      if (length == 0) continue;
      const std::string_view key = text.substr(word.begin, length);
      for (int k = 0; k < table.count; ++k) {
        const Keyword& keyword = table.slots[k];
        if (!(keyword.flags & kPhrase) && Shown(keyword) && KeywordFinds(keyword, key)) {
          spans.push_back({word.begin, word.begin + length});
          break;
        }
      }
    }
    AddPhraseSpans(table, text, spans);
    Merge(spans);
  };
}

}  // namespace search
