// Keyword suggestions: the last word typed, the keys of the keyword index that begin with it, the
// ones with the most files first, at most ten, none from an area that is not published, the work
// they may cost bounded; whole answers in the OpenSearch suggestions format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "bbs_site.h"
#include "search/suggest.h"
#include "search_base.h"
#include "platform/platform.h"
#include "shared/index/index_api.h"

namespace {

using search::KeyCount;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

constexpr char kConfig[] =
    "LISTPRIVBELOW=Sysop\nSITESENABLE=NO\nSEARCHENABLE=YES\nFINDENABLE=YES\nSEARCHSUGGEST=YES\n"
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n"
    "TEMPLATEFINDHDR=h\nTEMPLATEFINDITM=<hit %FILENAME%>\nTEMPLATEFINDFTR=z\n";

constexpr char kJsonHeader[] =
    "Content-type: application/x-suggestions+json\r\nPragma: no-cache\r\n\r\n";

class SuggestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new testsupport::BbsSite(kConfig);
    ASSERT_TRUE(site_->WriteBase(searchtest::SearchBase()));
    ASSERT_EQ(site_->Listora({"-Q"}).exitCode, 0);
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  // The keys SuggestKeys finds in the site's keyword index within `work` units.
  static std::vector<KeyCount> Keys(const std::string& prefix, std::uint32_t work = 20000) {
    std::vector<KeyCount> keys;
    btindex::Engine engine;
    platform::FolderNames names;
    EXPECT_EQ(btindex::IndexStartup(engine), btindex::Result::kOk);
    const std::string path = site_->web() + "/lrasrch.idx";
    if (btindex::IndexHandle* index = btindex::IndexOpen(engine, names, path.c_str())) {
      search::WorkLimit limit(work);
      keys = search::SuggestKeys({engine, index}, prefix, search::kMostSuggestions, limit);
      (void)btindex::IndexClose(engine, index);
    }
    return keys;
  }

  static std::vector<std::string> Names(const std::vector<KeyCount>& keys) {
    std::vector<std::string> names;
    for (const KeyCount& key : keys) names.push_back(key.key + ":" + std::to_string(key.entries));
    return names;
  }

  static testsupport::BbsSite* site_;
};

testsupport::BbsSite* SuggestTest::site_ = nullptr;

TEST_F(SuggestTest, KeysWithTheMostFilesComeFirstThenInIndexOrder) {
  // The hidden area's ZIPHIDE.ZIP and its "zip game" are in no index: nothing of them shows.
  EXPECT_EQ(Names(Keys("zi")), (std::vector<std::string>{"ZIP:1", "zip32:1", "ZIP32.ZIP:1",
                                                         "zipper:1", "ZIPPER.ZIP:1"}));
  EXPECT_EQ(Names(Keys("ZIPP")), (std::vector<std::string>{"zipper:1", "ZIPPER.ZIP:1"}));
  // 450 games: their word first, then the first nine of their names.
  const std::vector<std::string> games = Names(Keys("g"));
  ASSERT_EQ(games.size(), search::kMostSuggestions);
  EXPECT_EQ(games[0], "game:450");
  EXPECT_EQ(games[1], "G0000.ZIP:1");
  EXPECT_EQ(games[9], "G0008.ZIP:1");
  EXPECT_TRUE(Keys("zq").empty());
  EXPECT_TRUE(Keys("").empty());

  // Against every entry of the index, counted one by one.
  const std::vector<testsupport::IndexEntry> entries = site_->ReadIndex("lrasrch.idx");
  for (const std::string prefix : {"a", "d", "f", "g", "g04", "ga", "game", "r", "x", "z", "9"}) {
    std::vector<KeyCount> model;
    for (const auto& [key, fileRef] : entries) {
      if (Lower(key).rfind(Lower(prefix), 0) != 0) continue;
      if (model.empty() || Lower(model.back().key) != Lower(key)) model.push_back({key, 0});
      ++model.back().entries;
    }
    std::stable_sort(model.begin(), model.end(),
                     [](const KeyCount& a, const KeyCount& b) { return a.entries > b.entries; });
    if (model.size() > search::kMostSuggestions) model.resize(search::kMostSuggestions);
    EXPECT_EQ(Names(Keys(prefix)), Names(model)) << prefix;
  }
}

TEST_F(SuggestTest, TheCountStopsWhereItsWorkEnds) {
  // The names G0000.ZIP to G0449.ZIP come before "game" in index order, a unit each: eight units
  // (the look-up and seven steps) count seven of them and never reach the word.
  EXPECT_EQ(Names(Keys("g", 8)),
            (std::vector<std::string>{"G0000.ZIP:1", "G0001.ZIP:1", "G0002.ZIP:1", "G0003.ZIP:1",
                                      "G0004.ZIP:1", "G0005.ZIP:1", "G0006.ZIP:1"}));
  // A key of many entries costs a unit a leaf: its 450 entries are counted within a few.
  EXPECT_EQ(Names(Keys("gam", 6)), (std::vector<std::string>{"game:450"}));
  EXPECT_TRUE(Keys("g", 1).empty());  // the look-up alone
}

TEST_F(SuggestTest, TheLastWordTypedIsCompleted) {
  // Each text with the text before the word typed, and that word.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"lib", "", "lib"},           {"+zip lib", "+zip ", "lib"},
      {"zip -lib", "zip -", "lib"}, {"\"shareware epi", "\"shareware ", "epi"},
      {"zip ", "zip ", ""},         {"zip*", "", ""},
      {"\"x-ray\"", "\"", ""},      {"", "", ""},
  };
  for (const auto& [text, before, word] : cases) {
    const search::TypedWord typed = search::LastTypedWord(text);
    EXPECT_EQ(typed.before, before) << text;
    EXPECT_EQ(typed.word, word) << text;
  }
}

TEST_F(SuggestTest, AnswersAreOpenSearchSuggestions) {
  const struct {
    const char* query;
    const char* json;
  } cases[] = {
      {"Action=Suggest&SearchStr=zi",
       "[\"zi\",[\"zip\",\"zip32\",\"zip32.zip\",\"zipper\",\"zipper.zip\"]]"},
      {"action=suggest&searchstr=%2Bdos+ZIPP",
       "[\"+dos ZIPP\",[\"+dos zipper\",\"+dos zipper.zip\"]]"},
      {"Action=Suggest&SearchStr=zq%3C%22", "[\"zq\\u003c\\\"\",[]]"},
      {"Action=Suggest&SearchStr=", "[\"\",[]]"},
      {"Action=Suggest", "[\"\",[]]"},
  };
  for (const auto& c : cases) {
    const testsupport::ProgramResult result = site_->Sorvind(c.query);
    EXPECT_EQ(result.output, std::string(kJsonHeader) + c.json) << c.query;
    EXPECT_EQ(result.exitCode, 0) << c.query;
  }

  // Without the key, Action=Suggest is a keyword search, as any Action but Find is.
  testsupport::BbsSite plain(std::string(kConfig) + "SEARCHSUGGEST=NO\n");
  ASSERT_TRUE(plain.WriteBase(searchtest::SearchBase()));
  ASSERT_EQ(plain.Listora({"-Q"}).exitCode, 0);
  EXPECT_EQ(plain.Sorvind("Action=Suggest&SearchStr=zipper").output,
            "Content-type: text/html\r\nPragma: no-cache\r\n\r\n"
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
            "<!-- BBS HTML format file listing, generated by Listora V1.11 -->\r\n"
            "h\r\n<hit ZIPPER.ZIP      >\r\nz\r\n<!-- End of document -->\r\n");
}

}  // namespace
