// Requests no browser sends: random bytes, endless pairs, broken escapes, many prefix keywords and
// markup in every parameter, answered by the real search program with the sample templates.
// Every answer is one complete page, and nothing of the request's markup survives in it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "hostile_requests.h"
#include "search_base.h"

namespace {

constexpr char kDocEnd[] = "<!-- End of document -->\r\n";

std::string SampleConfig() {
  return std::string("INCLUDE=") + SAMPLE_CONFIG + "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n";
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
    const std::string page = searchtest::WithoutStatus(result.output);
    EXPECT_EQ(page.rfind(searchtest::kSampleHeader, 0), 0u) << query;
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
  for (const std::string& query : searchtest::MarkupQueries()) ExpectWholeSafePage(query);
}

TEST_F(HostileRequestTest, ExtremeShapesGiveOnePage) {
  for (const std::string& query : searchtest::ExtremeQueries()) ExpectWholeSafePage(query);
}

TEST_F(HostileRequestTest, RandomRequestsGiveOnePage) {
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const std::string& query : searchtest::RandomQueries(random)) ExpectWholeSafePage(query);
}

}  // namespace
