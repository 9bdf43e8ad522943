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

// The places of the bytes of a group that are set (all ones), one bit each, in the order of the
// bytes: the lowest bit stands for the first byte. A multiplication gathers the low bits of a
// half's eight bytes into its top byte.
std::uint32_t SetBytes(ByteGroup group) {
  const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(group);
  auto gathered = [](std::uint64_t half) {
    if constexpr (std::endian::native == std::endian::big) half = __builtin_bswap64(half);
    return static_cast<std::uint32_t>(((half & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
  };
  return gathered(halves[0]) | gathered(halves[1]) << 8;
}

ByteGroup Separators(ByteGroup group) {
  return (group == ' ') | (group == '\t') | (group == '\r') | (group == '\n');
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
    if (!firstLetters_[first]) {
      foldedLetters_.emplace_back();
      foldedLetters_.back().fill(first | kCaseBit);
    }
    firstLetters_[first] = true;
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
// a shown keyword, in order. Sixteen bytes are looked at together, beside the sixteen that come
// one byte before them: a word begins at a byte that follows a separator (or begins the text),
// and a likely one where that byte, with bit 5 set (ASCII capitals and small letters alike),
// equals a first letter with it set; only those are cut.
template <typename Found>
void Highlighter::ForEachLikelyWord(std::string_view text, Found found) const {
  auto wordFrom = [&](std::size_t begin) {
    if (!firstLetters_[LowerByte(text[begin])]) return;
    std::size_t end = begin + 1;
    while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
    found(begin, end);
  };
  std::size_t at = 0;
  for (; text.size() - at >= kGroupSize; at += kGroupSize) {
    ByteGroup group, before;
    std::memcpy(&group, text.data() + at, kGroupSize);
    if (at == 0) {
      before = ByteGroup{} + static_cast<std::uint8_t>(' ');
      std::memcpy(reinterpret_cast<std::uint8_t*>(&before) + 1, text.data(), kGroupSize - 1);
    } else {
      std::memcpy(&before, text.data() + at - 1, kGroupSize);
    }
    const ByteGroup folded = group | kCaseBit;
    ByteGroup likely{};
    for (const auto& letters : foldedLetters_) {
      ByteGroup letter;
      std::memcpy(&letter, letters.data(), kGroupSize);
      likely |= (folded == letter);
    }
    likely &= Separators(before);
    if (!AnySet(likely)) continue;
    for (std::uint32_t places = SetBytes(likely); places != 0; places &= places - 1) {
      wordFrom(at + static_cast<std::size_t>(std::countr_zero(places)));
    }
  }
  for (; at < text.size(); ++at) {
    if (at == 0 || btindex::IsWordSeparator(text[at - 1])) wordFrom(at);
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
