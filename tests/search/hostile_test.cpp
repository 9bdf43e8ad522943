// Requests no browser sends: random bytes, endless pairs, broken escapes, many prefix keywords and
// markup in every parameter, answered by the real search program with the sample templates.
// Every answer is one complete page, and nothing of the request's markup survives in it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "search_base.h"

namespace {

constexpr char kHeader[] = "Content-type: text/html\r\nPragma: no-cache\r\n\r\n";
constexpr char kDocEnd[] = "<!-- End of document -->\r\n";

std::string SampleConfig() {
  return std::string("INCLUDE=") + SAMPLE_CONFIG + "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n";
}

// Markup a request may try to slip into the page, each carrying the marker "zq".
const std::vector<std::string> kMarkup = {
    "<zq>", "\"zq=1", "'zq='", "%3Czq%3E", "%22zq%3D", "%3Cscript%3Ezq%3C/script%3E",
    "%22%3E%3Czq%20src=x%3E", "<zq%00>", "%26lt;zq"};

std::string RandomBytes(std::mt19937& random, std::size_t length) {
  std::string text;
  std::uniform_int_distribution<int> byte(1, 255);  // the environment holds no NUL
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(byte(random));
  return text;
}

std::string RandomQuery(std::mt19937& random) {
  static const char* const kNames[] = {"SearchStr", "DateStr", "Action", "DateButton",
                                       "MultiPage", "searchstr", "x"};
  static const char* const kValues[] = {"Find", "Week", "Month", "Search", "zip*", "-", "%",
                                        "%4", "999999999999", "-32769", "=", "&", "\"", "game"};
  std::string query;
  const int pairs = std::uniform_int_distribution<int>(0, 12)(random);
  for (int i = 0; i < pairs; ++i) {
    if (i > 0) query += '&';
    query += kNames[random() % std::size(kNames)];
    query += '=';
    switch (random() % 4) {
      case 0: query += kValues[random() % std::size(kValues)]; break;
      case 1: query += kMarkup[random() % kMarkup.size()]; break;
      case 2: query += RandomBytes(random, random() % 200); break;
      default: query += std::string(random() % 300, "ab*+-\" ;"[random() % 8]);
    }
  }
  return query;
}

class HostileRequestTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new testsupport::BbsSite(SampleConfig());
    ASSERT_TRUE(site_->WriteBase(searchtest::SearchBase()));
    ASSERT_EQ(site_->Listora({"-Q"}).exitCode, 0);
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  static void ExpectWholeSafePage(const std::string& query) {
    testsupport::ProgramResult result = site_->Sorvind(query);
    ASSERT_EQ(result.exitCode, 0) << query;
    const std::string& page = result.output;
    EXPECT_EQ(page.rfind(kHeader, 0), 0u) << query;
    ASSERT_GE(page.size(), sizeof kDocEnd);
    EXPECT_EQ(page.substr(page.size() - (sizeof kDocEnd - 1)), kDocEnd) << query;
    EXPECT_EQ(page.find("<zq"), std::string::npos) << query;
    EXPECT_EQ(page.find("\"zq"), std::string::npos) << query;
    EXPECT_EQ(page.find("<script"), std::string::npos) << query;
  }

  static testsupport::BbsSite* site_;
};

testsupport::BbsSite* HostileRequestTest::site_ = nullptr;

TEST_F(HostileRequestTest, MarkupInEveryEchoedParameterIsEscaped) {
  for (const std::string& markup : kMarkup) {
    ExpectWholeSafePage("SearchStr=zip+" + markup);
    ExpectWholeSafePage("Action=Find&DateStr=" + markup);
    ExpectWholeSafePage("Action=Find&DateStr=" + markup + "&DateButton=" + markup);
    ExpectWholeSafePage("Action=" + markup + "&SearchStr=" + markup + "&MultiPage=" + markup);
  }
}

TEST_F(HostileRequestTest, ExtremeShapesGiveOnePage) {
  std::string manyPairs;
  for (int i = 0; i < 3000; ++i) manyPairs += "SearchStr=game&";
  std::string prefixes = "SearchStr=";
  for (int i = 0; i < 40; ++i) {
    prefixes += std::string("g") + static_cast<char>('a' + i % 26) + "m*+";
  }
  const std::vector<std::string> queries = {
      "",  "%",  "SearchStr=%", "SearchStr=zip%", "SearchStr=zip%4", "&&&&", "====",
      manyPairs, prefixes, prefixes + "&MultiPage=32767", "SearchStr=*+*+*&MultiPage=99999999",
      "SearchStr=" + std::string(5000, 'a'), "Action=Find&DateStr=" + std::string(5000, '9'),
      "SearchStr=%00zip", "SearchStr=game*&MultiPage=-99999999999",
  };
  for (const std::string& query : queries) ExpectWholeSafePage(query);
}

TEST_F(HostileRequestTest, RandomRequestsGiveOnePage) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (int i = 0; i < 60; ++i) ExpectWholeSafePage(RandomQuery(random));
  for (int i = 0; i < 30; ++i) ExpectWholeSafePage(RandomBytes(random, random() % 4000));
}

}  // namespace
