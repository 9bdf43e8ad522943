// Template lists, TEMPLATEVAR, SITE and the character map rows.
#include <string>
#include <utility>
#include <vector>

#include "config_fixture.h"

namespace config_test {
namespace {

using config::Settings;

// The keys stand in the order of the list indexes, so keys[i] has to fill templates[i]. A new
// template list needs its key at the same position here.
TEST_F(ConfigFileTest, EachTemplateKeyFillsItsOwnList) {
  const char* keys[config::kTemplateListCount] = {
      "TEMPLATEAREAHDR", "TEMPLATEAREAITM", "TEMPLATEAREAFTR", "TEMPLATEFILEHDR",
      "TEMPLATEFILEITM", "TEMPLATEFILEFTR", "TEMPLATESITEHDR", "templatesiteitm",
      "TemplateSiteFtr", "TEMPLATEFINDHDR", "TEMPLATEFINDITM", "TEMPLATEFINDFTR"};
  std::string body;
  for (int list = 0; list < config::kTemplateListCount; ++list) {
    body += std::string(keys[list]) + "=line " + std::to_string(list) + "\n";
  }
  ReadBody(body);
  for (int list = 0; list < config::kTemplateListCount; ++list) {
    // Comparing with a list of exactly one line also catches a key that writes into another key's
    // list as well as its own.
    EXPECT_EQ(settings_.templates[list], std::vector<std::string>{"line " + std::to_string(list)})
        << keys[list];
  }
}

TEST_F(ConfigFileTest, TemplateTextIsEverythingAfterTheFirstEquals) {
  // The text starts right after the first "=" wherever that is, so "TEMPLATEFILEITM <A HREF=x>"
  // stores just "x>". Unlike other values it keeps its blanks, tabs and underscores and runs to
  // the first CR or the line end. A line with no text left adds no entry.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"TEMPLATEFILEITM=  <TR><TD>%FILENAME%</TD></TR>\n", {"  <TR><TD>%FILENAME%</TD></TR>"}},
      {"TEMPLATEFILEITM <A HREF=x>\n", {"x>"}},
      {"TEMPLATEFILEITM=<A HREF=\"x\">=\n", {"<A HREF=\"x\">="}},
      {"TEMPLATEFILEITM = <P>\r\n", {" <P>"}},
      {"TEMPLATEFILEITM=a\tb \r\n", {"a\tb "}},
      {"TEMPLATEFILEITM=\n", {}},        // an empty template line cannot be stored
      {"TEMPLATEFILEITM=\r\n", {}},
      {"TEMPLATEFILEITM    \n", {}},     // no value at all
      {"TEMPLATEFILEITM=a\rb\n", {"a"}},  // the text ends at the first CR
  };
  for (const auto& [line, expected] : cases) {
    config::LoadDefaults(settings_);
    // The rows bring their own line ends, since some of them test CR handling, so nothing is
    // appended here.
    ReadBody(line);
    EXPECT_EQ(settings_.templates[config::kFileItem], expected) << line;
  }
}

TEST_F(ConfigFileTest, TemplateListHoldsAtMost63Lines) {
  std::string body;
  // 64 lines are one more than the list takes. The first 63 stay in order and the last is dropped,
  // while the read still succeeds.
  for (int i = 1; i <= 64; ++i) body += "TEMPLATEAREAHDR=<!-- " + std::to_string(i) + " -->\n";
  ReadBody(body);
  const std::vector<std::string>& lines = settings_.templates[config::kAreaHeader];
  ASSERT_EQ(lines.size(), 63u);
  for (int i = 1; i <= 63; ++i) EXPECT_EQ(lines[i - 1], "<!-- " + std::to_string(i) + " -->");
}

TEST_F(ConfigFileTest, LongTemplateLineKeepsWhatFitsInOneLine) {
  ReadBody("TEMPLATEAREAHDR=" + std::string(1984, 'x') + "\nTEMPLATEAREAHDR=<END>\n");
  const std::vector<std::string>& lines = settings_.templates[config::kAreaHeader];
  ASSERT_EQ(lines.size(), 2u);
  // The key and its "=" take 16 of the 511 characters read as one line, which leaves 495 for the
  // text. The rest of the 2000 characters comes back as lines without a key and adds nothing, so
  // "<END>" is the second entry.
  EXPECT_EQ(lines[0], std::string(511 - 16, 'x'));
  EXPECT_EQ(lines[1], "<END>");
}

TEST_F(ConfigFileTest, TemplateVariables) {
  // The name stands between percent signs or square brackets and is stored without them. The value
  // ends at the first blank and its underscores become spaces, so "Dark_Blue more" gives "Dark
  // Blue". A name without marks, an empty name or a missing value drops the line.
  const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> cases[] = {
      {"TEMPLATEVAR=%X% Hello_World", {{"X", "Hello World"}}},
      {"TEMPLATEVAR [SCHEME] Dark_Blue more", {{"SCHEME", "Dark Blue"}}},
      {"templatevar=%VARSCHEMENM%=Classic", {{"VARSCHEMENM", "Classic"}}},
      {"TEMPLATEVAR=%AB% _", {{"AB", " "}}},
      {"TEMPLATEVAR=%% Test", {}},  // empty name
      {"TEMPLATEVAR=%X%", {}},      // no value
      {"TEMPLATEVAR=X Y", {}},
  };
  for (const auto& [line, expected] : cases) {
    config::LoadDefaults(settings_);
    ReadBody(std::string(line) + "\n");
    // The variables are copied into pairs so that one comparison covers their names, values, order
    // and number.
    std::vector<std::pair<std::string, std::string>> got;
    for (const config::TemplateVar& var : settings_.templateVars) {
      got.emplace_back(var.name, var.value);
    }
    EXPECT_EQ(got, expected) << line;
  }
}

// Both lists get one line more than they hold and keep the earliest: 63 variables, V0 to V62, and
// 511 sites, link0 to link510. Lines past the limit do not fail the read.
TEST_F(ConfigFileTest, ListsStopAtTheirCapacity) {
  std::string body;
  for (int i = 0; i < 64; ++i) body += "TEMPLATEVAR=%V" + std::to_string(i) + "% v\n";
  for (int i = 0; i < 512; ++i) body += "SITE=link" + std::to_string(i) + " Site\n";
  ReadBody(body);
  ASSERT_EQ(settings_.templateVars.size(), 63u);
  EXPECT_EQ(settings_.templateVars.back().name, "V62");
  ASSERT_EQ(settings_.sites.size(), 511u);
  EXPECT_EQ(settings_.sites.back().link, "link510");
}

TEST_F(ConfigFileTest, Sites) {
  // Underscores become spaces in the name but stay in the link, where they may be part of the
  // address. The line without a name is skipped and leaves no gap, so the third line becomes entry
  // 1.
  ReadBody("SITE=site-link My_Friend's_BBS\nSITE=only-a-link\nSITE http://b/_x_ B\n");
  ASSERT_EQ(settings_.sites.size(), 2u);
  EXPECT_EQ(settings_.sites[0].link, "site-link");
  EXPECT_EQ(settings_.sites[0].name, "My Friend's BBS");
  EXPECT_EQ(settings_.sites[1].link, "http://b/_x_");
  EXPECT_EQ(settings_.sites[1].name, "B");
}

// Lists grow in reading order, so the included line falls between the two of the main file. They
// are added to what is there, where a single-valued key would be replaced.
TEST_F(ConfigFileTest, IncludedListLinesLandAtTheIncludeLine) {
  Write("inc.cfg", "[LISTORA]\nTEMPLATEAREAHDR=2\nSITE=s2 Two\n");
  Write("main.cfg",
        "[LISTORA]\nTEMPLATEAREAHDR=1\nSITE=s1 One\nINCLUDE=inc.cfg\nTEMPLATEAREAHDR=3\n");
  ASSERT_EQ(Read("main.cfg"), 1);
  EXPECT_EQ(settings_.templates[config::kAreaHeader], (std::vector<std::string>{"1", "2", "3"}));
  ASSERT_EQ(settings_.sites.size(), 2u);
  EXPECT_EQ(settings_.sites[1].name, "Two");
}

// ---- Character map --------------------------------------------------------------------------

constexpr std::uint8_t kUnset = 0xEE;

struct CharMapCase {
  const char* line;
  // The row is passed separately from the digits in the line, so the cases can give a row that no
  // key would produce.
  int row;
  std::vector<std::pair<int, int>> set;  // entries that change, with their new value
};

TEST(ParseCharMapLineTest, ReadsValuesAsDocumented) {
  // A row starts at 16 times its number, so CHARMAP03 starts at entry 48. Values keep their low 8
  // bits: 300 gives 44 and -1 gives 255. An empty or non-numeric place gives 0. Without a
  // separator within 4 characters reading goes on 4 further: "1234567" gives 135, then "567" gives
  // 55.
  const CharMapCase cases[] = {
      {"CHARMAP00=0,1,2,3", 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"CHARMAP00=300", 0, {{0, 44}}},
      {"CHARMAP03=65, 66, 67", 3, {{48, 65}, {49, 66}, {50, 67}}},
      {"CHARMAP01=  65", 1, {{16, 65}, {17, 65}}},
      {"CHARMAP01=65 , 66", 1, {{16, 65}, {17, 0}, {18, 66}}},
      {"CHARMAP02=65,,66", 2, {{32, 65}, {33, 0}}},
      {"CHARMAP14=65,66,67\r\n", 14, {{224, 65}, {225, 66}, {226, 67}}},
      {"CHARMAP08=-1,256,+7", 8, {{128, 255}, {129, 0}, {130, 7}}},
      {"CHARMAP00=1234567,5", 0, {{0, 135}, {1, 55}, {2, 5}}},  // no separator within 4: 4 on
      {"CHARMAP00=65,", 0, {{0, 65}}},
      {"CHARMAP00=x,66", 0, {{0, 0}, {1, 66}}},
      {"CHARMAP00=\r\n65", 0, {{0, 65}}},  // CR and LF right after the "=" are skipped
      {"CHARMAP00=\r\n", 0, {}},
      {"CHARMAP00 65", 0, {}},
      {"CHARMAP00=65", 16, {}},
      {"CHARMAP00=65", -1, {}},
  };
  for (const CharMapCase& c : cases) {
    Settings s;
    config::LoadDefaults(s);
    // With the identity map a write such as "CHARMAP00=0,1,2,3" would look like no change at all.
    // The filler value makes each written entry visible and shows that the others were left alone.
    s.CharMap.fill(kUnset);
    // Row numbers 16 and -1 lie outside the map's 16 rows and must leave it unchanged, although
    // the line itself is well formed.
    config::ParseCharMapLine(c.line, c.row, s);
    std::array<std::uint8_t, 256> expected;
    expected.fill(kUnset);
    for (const auto& [entry, value] : c.set) expected[entry] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(s.CharMap, expected) << c.line;
  }
}

TEST(ParseCharMapLineTest, SixteenValuesFillTheRowAndTheRestIsIgnored) {
  Settings s;
  config::LoadDefaults(s);
  std::string line = "CHARMAP15=";
  // Separators alternate between a comma with a blank and a blank alone. There are 18 values for
  // 16 places, and in the last row a 17th would fall past entry 255, the end of the map.
  for (int i = 0; i < 18; ++i) line += std::to_string(i + 1) + (i % 2 == 0 ? ", " : " ");
  config::ParseCharMapLine(line.c_str(), 15, s);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.CharMap[240 + i], i + 1);
  for (int i = 0; i < 240; ++i) EXPECT_EQ(s.CharMap[i], i);
}

TEST_F(ConfigFileTest, CharMapKeysReachTheirRow) {
  ReadBody(
      "CHARMAP14=65,66,67\n"
      "charmap03 = 1\n"
      "CHARMAP16=9\nCHARMAP1=9\nCHARMAP-1=9\nCHARMAP00\n"  // not keys, or no value
      "CHARMAP14=90\n"
      "CHARALLOWHIBIT=on\n");
  // The expected map starts as the identity, because lines that are no keys or have no value must
  // leave the defaults in place.
  std::array<std::uint8_t, 256> expected;
  for (int i = 0; i < 256; ++i) expected[i] = static_cast<std::uint8_t>(i);
  // The second CHARMAP14 line has one value and replaces entry 224 only; 66 and 67 from the first
  // line stay behind it. A row is thus overwritten value by value and not cleared first.
  expected[224] = 90;
  expected[225] = 66;
  expected[226] = 67;
  // "charmap03 = 1": the values start right after the "=", with " 1".
  expected[48] = 1;
  EXPECT_EQ(settings_.CharMap, expected);
  EXPECT_EQ(settings_.CHARALLOWHIBIT, 1u);
}

}  // namespace
}  // namespace config_test
