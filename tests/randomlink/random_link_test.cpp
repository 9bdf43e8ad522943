#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "randomlink/randomlink.h"

namespace randomlink {
namespace {

TEST(DrawRandomValue, AdvancesTheStateAndTakesBits16To30) {
  std::uint32_t state = 0;
  EXPECT_EQ(DrawRandomValue(state), 0u);  // 12345 >> 16
  EXPECT_EQ(state, 12345u);
  EXPECT_EQ(DrawRandomValue(state), 21468u);
  // The product wraps modulo 2^32: 0xFFFFFFFF is -1 there, so the new state is
  // 2^32 - 1103515245 + 12345 = 3191464396 = 0xBE39E1CC; bits 16 to 30 are 0x3E39 = 15929.
  state = 0xFFFFFFFFu;
  EXPECT_EQ(DrawRandomValue(state), 15929u);
  EXPECT_EQ(state, 3191464396u);
}

// The expected values are r * count / 32767 rounded down, so 32766 with count 1 still gives 0.
TEST(ScaleToCount, StaysWithinZeroToCount) {
  struct Case {
    std::uint32_t r;
    long count;
    std::uint32_t n;
  } cases[] = {
      {0, 4, 0},
      {32766, 1, 0},
      {32767, 1, 1},
      {32766, 131076, 131071},
      {32767, 131076, 131076},   // the largest count whose product fits 32 bits
      {12436, 1000000, 379528},  // 32 bits would have wrapped to 117376
      {32767, kMaxCount, 2147483647},
      {12436, kMaxCount, 815030568},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaleToCount(c.r, c.count), c.n) << c.r << " x " << c.count;
}

// Text without a digit after the optional sign reads as 0; overflow clamps to kMaxCount or its
// negative.
TEST(ReadCount, ReadsLeadingDecimalNumber) {
  struct Case {
    const char* text;
    long count;
  } cases[] = {
      {"12", 12},
      {"  7x", 7},
      {"\t9", 9},
      {"+3", 3},
      {"-5", -5},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {" +x1", 0},
      {"0012", 12},
      {"2147483647", kMaxCount},
      {"99999999999999999999", kMaxCount},
      {"-99999999999", -kMaxCount},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadCount(c.text), c.count) << '"' << c.text << '"';
}

TEST(BuildName, ReplacesEveryStarAndCutsOnlyBetweenPieces) {
  // outSize includes the terminating NUL: ab12 fills 5 bytes and drops the c, while ab123 would
  // need 6 and loses its number.
  struct Case {
    const char* pattern;
    const char* number;
    std::size_t outSize;
    std::string name;
  } cases[] = {
      {"a*b*", "3", 512, "a3b3"}, {"plain.gif", "3", 512, "plain.gif"}, {"ab*c", "12", 5, "ab12"},
      {"ab*", "123", 5, "ab"},  // a number is written whole or not at all
      {"abcdef", "1", 4, "abc"},
  };
  for (const Case& c : cases) {
    std::vector<char> out(c.outSize, '#');
    EXPECT_EQ(BuildName(out.data(), out.size(), c.pattern, c.number), c.name.size()) << c.pattern;
    EXPECT_EQ(std::string(out.data()), c.name) << c.pattern;
  }
}

}  // namespace
}  // namespace randomlink
