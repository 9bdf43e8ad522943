#include "search/highlight.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/ascii.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

bool IsShown(const Keyword& keyword) { return !(keyword.flags & kExcluded); }

std::uint8_t LowerByte(char c) { return static_cast<std::uint8_t>(platform::ToLowerAscii(c)); }

// Sixteen bytes tested together: the compiler uses the processor's vector instructions where it
// has them.
using ByteGroup = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kGroupSize = sizeof(ByteGroup);
constexpr std::uint8_t kCaseBit = 0x20;

bool AnySet(ByteGroup group) {
  const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(group);
  return (halves[0] | halves[1]) != 0;
}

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
    const std::uint8_t first = LowerByte(keyword.text[0]);
    if (!firstLetters_[first]) foldedLetters_.push_back(first | kCaseBit);
    firstLetters_[first] = true;
    shortest_ = std::min<std::size_t>(shortest_, keyword.length);
  }
}

// True when `key` (a whole name, or a word's index form) is one a shown keyword finds.
bool Highlighter::Finds(std::string_view key) const {
  for (const ShownKeyword& shown : shown_) {
    const Keyword& keyword = *shown.keyword;
    const std::size_t length = keyword.length;
    const std::size_t compared = shown.prefix ? length : key.size();
    if (compared > key.size()) continue;
    if (btindex::IndexCompareKeys(key.data(), static_cast<std::int16_t>(compared), keyword.text,
                                  static_cast<std::int16_t>(length)) == 0) {
      return true;
    }
  }
  return false;
}

// Calls found(begin, end) for the span of each word of `text` that begins with a first letter of
// a shown keyword, in order. Bytes are looked at sixteen at a time while none of them is such a
// letter in either case (a byte with bit 5 set then equals the letter with it set); only words
// that begin at such a byte are cut.
template <typename Found>
void Highlighter::ForEachLikelyWord(std::string_view text, Found found) const {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t groupEnd = text.size();
    if (text.size() - at >= kGroupSize) {
      ByteGroup group;
      std::memcpy(&group, text.data() + at, kGroupSize);
      group |= kCaseBit;
      ByteGroup likely{};
      for (const std::uint8_t letter : foldedLetters_) likely |= (group == letter);
      if (!AnySet(likely)) {
        at += kGroupSize;
        continue;
      }
      groupEnd = at + kGroupSize;
    }
    for (; at < groupEnd; ++at) {
      if (!firstLetters_[LowerByte(text[at])]) continue;
      if (at > 0 && !btindex::IsWordSeparator(text[at - 1])) continue;
      std::size_t end = at + 1;
      while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
      found(at, end);
      at = end;  // a separator, or the end of the text
      if (at >= groupEnd) break;
    }
  }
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
      // An index form is at most the word long.
      if (word.size() < shortest_) return;
      const std::size_t length = btindex::IsIndexWord(word);
      if (length > 0 && Finds(word.substr(0, length))) spans_.push_back({begin, begin + length});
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
