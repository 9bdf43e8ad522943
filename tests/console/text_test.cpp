/*
 * Checks letter-case handling of text: title casing, and searching and comparing without regard to
 * case.
 */
#include "platform/ascii.h"
#include "shared/console/text.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

// The byte E9 counts as a non-letter: it stays as it is, and the t after it becomes T.
TEST(TitleCase, WordsStartAfterAnyNonLetter) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"GAMES.DOS", "Games.Dos"},
      {"C:\\FILES\\UPLOAD\\", "C:\\Files\\Upload\\"},
      {"2ND_EDITION", "2Nd_Edition"},
      {"", ""},
      {"\xE9t\xE9 ABC", "\xE9T\xE9 Abc"},
  };
  for (Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(std::string(TitleCase(text.data())), c.out);
  }
}

TEST(FindNoCase, FindsFirstOccurrenceIgnoringCase) {
  EXPECT_EQ(FindNoCase("C:\\TOOLS\\LISTORA.EXE", "listora"), 9u);
  EXPECT_EQ(FindNoCase("C:\\LISTORA\\LISTORA.EXE", "Listora"), 3u);
  // A needle longer than the text has to give nullopt, not a partial match.
  EXPECT_EQ(FindNoCase("abc", "abcd"), std::nullopt);
  EXPECT_EQ(FindNoCase("abc", "x"), std::nullopt);
  EXPECT_EQ(FindNoCase("xxABC", "abc"), 2u);
  EXPECT_TRUE(platform::EqualsNoCase("LiStOrA", "listora"));
  EXPECT_FALSE(platform::EqualsNoCase("listora", "listor"));
}

}  // namespace
}  // namespace console
