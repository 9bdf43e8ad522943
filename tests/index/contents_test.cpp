// What the search indexes hold: FileRefs, which description words become keys, and the date keys
// written by the builder, read back by the new-files look-up and formed from a visitor's date.
#include "shared/index/contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

namespace btindex {
namespace {

// Table-driven checks of small conversions that need no index file: a description word to the
// length of its key, an area and file number to one signed reference, a calendar date to a key of
// eight digits and back, and typed date text to a key. The tests share no state, and a failing row
// prints its own input. IsIndexWord answers with a length, 0 meaning refused, because one final
// full stop is cut off before the rest of the word is judged.
TEST(IsIndexWordTest, KeepsWordsOfThreeToTwentyLettersAndDigitsThatAreNoStopWords) {
  const struct {
    const char* word;
    // "Compression." gives 11 because its last full stop is dropped; "Compression.." gives 0
    // because one stop is still left in the word.
    std::size_t length;
  } cases[] = {
      {"ZIP", 3},          {"Compression.", 11}, {"Compression..", 0}, {"ab", 0},
      {"abc.", 3},         {"ab.", 0},           {"1997", 4},          {"1996", 0},
      {"1995", 0},         {"FOR", 0},           {"Windows", 0},       {"uTiLiTy", 0},
      {"don't", 0},        {"e-mail", 0},        {"C++", 0},           {"caf\x82", 0},
      {"OS/2,", 0},        {"1.5.", 0},          {".", 0},             {"", 0},
      {"abcdefghijklmnopqrst", 20},              {"abcdefghijklmnopqrstu", 0},
      {"abcdefghijklmnopqrst.", 20},
  };
  for (const auto& c : cases) EXPECT_EQ(IsIndexWord(c.word), c.length) << c.word;
}

// Every stop word is refused in either case, and words that differ from one by a letter are not.
TEST(IsIndexWordTest, RefusesEachStopWordAndOnlyThose) {
  const char* const kStopWords[] = {
      "for", "the", "and", "file", "with", "from", "windows", "text", "program", "version",
      "files", "this", "that", "your", "you", "utility", "new", "use", "system", "all", "can",
      "based", "easy", "1996", "more", "allows", "one", "any", "which", "are", "includes", "1995",
      "also", "features", "very", "will", "issue", "subject", "many", "complete", "application",
      "using", "fast", "under", "not", "some", "into", "them", "etc", "but"};
  const std::set<std::string> stop(std::begin(kStopWords), std::end(kStopWords));
  // A neighbouring form can itself be refused: "file" plus "s" is the stop word "files", "many"
  // without its first letter is "any", and "the" shrinks to "he", which is too short. "files"
  // without its first letter leaves "iles", so 4 is expected.
  auto expected = [&stop](const std::string& lower) {
    return lower.size() < 3 || stop.count(lower) != 0 ? 0u : lower.size();
  };
  for (const std::string& word : stop) {
    std::string upper = word;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(IsIndexWord(word), 0u) << word;
    EXPECT_EQ(IsIndexWord(upper), 0u) << upper;
    EXPECT_EQ(IsIndexWord(upper + "S"), expected(word + "s")) << word;
    EXPECT_EQ(IsIndexWord(upper.substr(1)), expected(word.substr(1))) << word;
  }
}

TEST(FileRefTest, SplitsIntoTheAreaAndFileNumbersItWasMadeOf) {
  for (const FileRefParts parts : {FileRefParts{0, 0}, FileRefParts{2799, 1999},
                                   FileRefParts{65535, 65535}, FileRefParts{7, 40000}}) {
    const FileRefParts back = SplitFileRef(MakeFileRef(parts.areaNumber, parts.fileNumber));
    EXPECT_EQ(back.areaNumber, parts.areaNumber);
    EXPECT_EQ(back.fileNumber, parts.fileNumber);
  }
  // The file number is the high half: files from 32768 on sort first as signed values.
  EXPECT_EQ(MakeFileRef(9, 1), 0x10009);
  // 32768 in the high half sets the sign bit and gives -2147483648, below the 0 of area 0 and file
  // 0.
  EXPECT_LT(MakeFileRef(0, 32768), MakeFileRef(0, 0));
}

// Formatting does not validate: 1980 with month 0 and day 0 becomes "19800000". Validity is
// decided on the way back, where 29 February passes for 2000 but not for 2001.
TEST(DateKeyTest, KeysAreWrittenAsTheyAreAndReadBackOnlyAsCalendarDates) {
  const struct {
    console::CalendarDate date;
    const char* key;
    bool readsBack;
  } cases[] = {
      {{2001, 1, 9}, "20010109", true},  {{1980, 0, 0}, "19800000", false},
      {{2000, 2, 29}, "20000229", true}, {{2001, 2, 29}, "20010229", false},
      {{1999, 13, 1}, "19991301", false}, {{2107, 12, 31}, "21071231", true},
  };
  for (const auto& c : cases) {
    DateKey key;
    FormatDateKey(c.date, key);
    EXPECT_STREQ(key, c.key);
    const std::optional<std::uint16_t> packed = PackedDateOfKey(key);
    EXPECT_EQ(packed.has_value(), c.readsBack) << c.key;
    if (packed) {
      EXPECT_EQ(*packed, console::PackDate(c.date.year, c.date.month, c.date.day));
    }
  }
  // A real date, one day after the table's last row, is refused: the 16-bit packed form ends with
  // 2107.
  DateKey future = "21080101";
  EXPECT_FALSE(PackedDateOfKey(future).has_value());
}

// No calendar check happens here: "1999" alone and 63 ones are both formed. A slash or a letter
// refuses the whole text, and so does a 64th digit.
TEST(DateKeyTest, AVisitorsDateLosesItsSeparatorsAndNothingElse) {
  const struct {
    std::string text;
    bool formed;
    std::string key;
  } cases[] = {
      {"1999-05-07", true, "19990507"},  {"1999 05 07", true, "19990507"},
      {"1999.05,07:", true, "19990507"}, {"\t1999\r\n", true, "1999"},
      {"", true, ""},                    {"07/05/1999", false, ""},
      {"1999-05-07x", false, ""},        {std::string(63, '1'), true, std::string(63, '1')},
      {std::string(64, '1'), false, ""},
  };
  for (const auto& c : cases) {
    char key[kDateQueryLength + 1];
    EXPECT_EQ(FormDateKey(c.text.c_str(), key), c.formed) << c.text;
    if (c.formed) {
      EXPECT_EQ(key, c.key);
    }
  }
}

// What a visitor may write for the new-file search: a year, a month or a day of the calendar,
// with or without separators; nothing else names a date.
TEST(DateKeyTest, OnlyCalendarYearsMonthsAndDaysNameADate) {
  const struct {
    const char* text;
    bool names;
  } cases[] = {
      {"1999", true},
      {"199905", true},
      {"19990507", true},
      {"1999-05", true},
      {"1999-05-07", true},
      {"1999-5-7", true},
      {"2000-02-29", true},
      {" 1999 . 05 , 07 ", true},
      {"0001-01-01", true},
      {"", false},
      {"  ", false},
      {"1", false},
      {"199", false},
      {"19995", false},
      {"1999057", false},
      {"11111111111", false},
      {"1995-13-45", false},
      {"1995-12-45", false},
      {"1999-02-29", false},
      {"1999-00", false},
      {"1999-05-00", false},
      {"199913", false},
      {"99-05-07", false},
      {"01999-05-07", false},
      {"1999-005-07", false},
      {"1999-05-007", false},
      {"1999-05-07-01", false},
      {"0000", false},
      {"07/05/1999", false},
      {"1999-05-07x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesCalendarDate(c.text), c.names) << c.text;
}

}  // namespace
}  // namespace btindex
