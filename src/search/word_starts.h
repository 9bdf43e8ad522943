// The words of a text that begin with one of a few first letters (ASCII letter case ignored),
// found sixteen bytes at a time: a word begins at a byte that follows a separator (a space, tab
// or line end, as the keyword index cuts descriptions) or begins the text. The result rows'
// marks and the phrase tests look only at the words their keywords could name.
//
// Results: nothing here fails.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "shared/index/contents.h"

namespace search {

class WordStarts {
 public:
  // Adds a first letter; the case of an ASCII letter does not matter.
  void Add(char letter);
  bool Empty() const { return folded_.empty(); }

  // Calls found(begin) for the first byte of each word of `text` that begins with one of the
  // letters, in order, until found gives false.
  template <typename Found>
  void ForEach(std::string_view text, Found found) const;

 private:
  // Sixteen bytes tested together: the compiler uses the processor's vector instructions where
  // it has them.
  using ByteGroup = std::uint8_t __attribute__((vector_size(16)));
  static constexpr std::size_t kGroupSize = sizeof(ByteGroup);
  static constexpr std::uint8_t kCaseBit = 0x20;

  static std::uint8_t Lower(char c) { return static_cast<std::uint8_t>(platform::ToLowerAscii(c)); }
  static bool AnySet(ByteGroup group) {
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(group);
    return (halves[0] | halves[1]) != 0;
  }
  // The places of the bytes of a group that are set (all ones), one bit each, in the order of
  // the bytes: the lowest bit stands for the first byte. A multiplication gathers the low bits
  // of a half's eight bytes into its top byte.
  static std::uint32_t SetBytes(ByteGroup group) {
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(group);
    auto gathered = [](std::uint64_t half) {
      if constexpr (std::endian::native == std::endian::big) half = __builtin_bswap64(half);
      return static_cast<std::uint32_t>(((half & 0x0101010101010101u) * 0x0102040810204080u) >> 56);
    };
    return gathered(halves[0]) | gathered(halves[1]) << 8;
  }
  static ByteGroup Separators(ByteGroup group) {
    return (group == ' ') | (group == '\t') | (group == '\r') | (group == '\n');
  }

  bool letters_[256] = {};  // the letters in lower case
  // Each letter once, with bit 5 set (ASCII capitals and small letters alike), sixteen times
  // over: a byte with bit 5 set that equals it is likely the letter, which letters_ then says.
  std::vector<std::array<std::uint8_t, kGroupSize>> folded_;
};

inline void WordStarts::Add(char letter) {
  const std::uint8_t lower = Lower(letter);
  if (letters_[lower]) return;
  letters_[lower] = true;
  folded_.emplace_back();
  folded_.back().fill(lower | kCaseBit);
}

template <typename Found>
void WordStarts::ForEach(std::string_view text, Found found) const {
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
    const ByteGroup foldedGroup = group | kCaseBit;
    ByteGroup likely{};
    for (const auto& letters : folded_) {
      ByteGroup letter;
      std::memcpy(&letter, letters.data(), kGroupSize);
      likely |= (foldedGroup == letter);
    }
    likely &= Separators(before);
    if (!AnySet(likely)) continue;
    for (std::uint32_t places = SetBytes(likely); places != 0; places &= places - 1) {
      const std::size_t begin = at + static_cast<std::size_t>(std::countr_zero(places));
      if (letters_[Lower(text[begin])] && !found(begin)) return;
    }
  }
  for (; at < text.size(); ++at) {
    if ((at == 0 || btindex::IsWordSeparator(text[at - 1])) && letters_[Lower(text[at])] &&
        !found(at)) {
      return;
    }
  }
}

}  // namespace search
