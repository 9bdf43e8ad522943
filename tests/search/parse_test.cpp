// The search text parser: which keywords a text gives and which controls each one carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/keyword_query.h"

namespace search {
namespace {

struct Parsed {
  std::string text;
  int flags;
  bool operator==(const Parsed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Parsed& p) {
  return out << "{" << p.text << ", " << p.flags << "}";
}

std::vector<Parsed> Parse(const std::string& text) {
  KeywordTable table;
  ParseSearchText(text.c_str(), table);
  std::vector<Parsed> keywords;
  for (int i = 0; i < table.count; ++i) {
    keywords.push_back({table.slots[i].text, table.slots[i].flags});
  }
  return keywords;
}

TEST(ParseSearchTextTest, ControlsMarkTheSlotOfTheNextOrTheEndedKeyword) {
  const struct {
    const char* text;
    std::vector<Parsed> keywords;
  } cases[] = {
      {"zip", {{"zip", 0}}},
      {"zip dos", {{"zip", 0}, {"dos", 0}}},
      {"zip*", {{"zip", kPrefix}}},
      {"zip *dos", {{"zip", 0}, {"dos", kPrefix}}},
      {"+zip +dos", {{"zip", kRequired}, {"dos", kRequired}}},
      {"zip -dos", {{"zip", 0}, {"dos", kExcluded}}},
      {"-zip*", {{"zip", kExcluded | kPrefix}}},
      {"+-zip", {{"zip", kRequired | kExcluded}}},
      {"+ab zip", {{"zip", kRequired}}},
      {"x-ray", {{"ray", kExcluded}}},
      {"\"x-ray\"", {{"x-ray", 0}}},
      {"\"x-ray*\"", {{"x-ray*", 0}}},
      // A quoted text with a space is a phrase; one of which no word is looked up in the index
      // (too short, a stop word, other characters than letters and digits) is dropped, and its
      // controls go to the next keyword as a short word's do.
      {"\"shareware episode\"", {{"shareware episode", kPhrase}}},
      {"+\"the doom\" -\"knee deep\"",
       {{"the doom", kRequired | kPhrase}, {"knee deep", kExcluded | kPhrase}}},
      {"\"a +b -c*\" zip", {{"zip", 0}}},
      {"+\"ab cd\" zip", {{"zip", kRequired}}},
      {"\"the and\" zip", {{"zip", 0}}},
      {"*\"foo bar\"", {{"foo bar", kPrefix | kPhrase}}},
      {"\"open quote", {{"open quote", kPhrase}}},
      {"\"foo;bar\"", {{"foo bar", kPhrase}}},
      {"foo;bar", {{"foo bar", 0}}},
      {"\"foo\nbar\"", {{"foo", 0}, {"bar", 0}}},
      {"ab", {}},
      {"a b", {}},
      {"", {}},
      {"+ - *", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.keywords) << c.text;
}

TEST(ParseSearchTextTest, KeepsThirtyOneKeywordsOfAtMostSixtyThreeCharacters) {
  std::string many;
  for (int i = 0; i < 35; ++i) many += "k" + std::to_string(10 + i) + " ";
  std::vector<Parsed> keywords = Parse(many);
  ASSERT_EQ(keywords.size(), 31u);
  EXPECT_EQ(keywords.back().text, "k40");

  EXPECT_EQ(Parse(std::string(100, 'w') + "*"),
            (std::vector<Parsed>{{std::string(kKeywordLength, 'w'), kPrefix}}));
}

TEST(ParseSearchTextTest, StartsFromEmptySlotsOnEveryParse) {
  KeywordTable table;
  ParseSearchText("+zip -dos* abc", table);
  ParseSearchText("ab", table);
  EXPECT_EQ(table.count, 0);
  for (const Keyword& slot : table.slots) {
    EXPECT_EQ(slot.flags, 0);
    EXPECT_EQ(slot.text[0], '\0');
  }
}

}  // namespace
}  // namespace search
