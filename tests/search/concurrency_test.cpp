// Searches running side by side: many at once on the same indexes, and searches while the
// generator rebuilds the indexes under them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "search_base.h"

namespace {

// Returns an empty string when the file cannot be opened, which then fails the comparison with a
// page; binary mode keeps line ends as written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The find footer puts the file count next to the multi-page text, so a test can recognise a full
// page by it.
constexpr char kConfig[] =
    "SITESENABLE=NO\nSEARCHENABLE=YES\nFINDENABLE=YES\n"
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n"
    "TEMPLATEFINDITM=%FILENAME% %AREANAME%\n"
    "TEMPLATEFINDFTR=%FILECOUNT% %IFFINDMULTIPAGE%more\n";

std::map<std::string, std::string> Request(const testsupport::BbsSite& site,
                                           const std::string& query) {
  std::map<std::string, std::string> env = site.Environment();
  env["REQUEST_METHOD"] = "GET";
  env["QUERY_STRING"] = query;
  return env;
}

class ConcurrentSearchTest : public ::testing::Test {
 protected:
  // The base must be on disk before Listora runs over it, and the searches need the indexes from
  // that run.
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(searchtest::SearchBase()));
    ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  }
  testsupport::BbsSite site_{kConfig};
};

TEST_F(ConcurrentSearchTest, FiftySearchesAtOnceAllAnswerTheSamePage) {
  const std::string query = "SearchStr=game+zip*&MultiPage=1";
  const std::string expected = site_.Sorvind(query).output;
  // Without this check, fifty identical error pages would pass as well.
  ASSERT_NE(expected.find("200 more"), std::string::npos) << expected;
  std::vector<testsupport::StartedProgram> searches;
  for (int i = 0; i < 50; ++i) {
    // Each process writes to its own file, and none is waited for until all fifty are started, so
    // their runs can overlap.
    searches.push_back(testsupport::StartProgram(SORVIND_PROGRAM, {}, Request(site_, query),
                                                 site_.root() + "/out" + std::to_string(i)));
  }
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(searches[i].Wait(), 0);
    EXPECT_EQ(ReadFile(site_.root() + "/out" + std::to_string(i)), expected) << i;
  }
}

TEST_F(ConcurrentSearchTest, SearchesDuringARebuildFindACompleteIndex) {
  const std::vector<std::string> queries = {"SearchStr=game&MultiPage=2",
                                            "Action=Find&DateStr=1999"};
  std::vector<std::string> expected;
  for (const std::string& query : queries) expected.push_back(site_.Sorvind(query).output);
  for (int round = 0; round < 3; ++round) {
    testsupport::StartedProgram rebuild = testsupport::StartProgram(
        LISTORA_PROGRAM, {"-A", "-Q"}, site_.Environment(), site_.root() + "/gen");
    int searches = 0;
    while (!rebuild.Finished()) {
      const std::size_t which = searches++ % queries.size();
      EXPECT_EQ(site_.Sorvind(queries[which]).output, expected[which]) << queries[which];
    }
    EXPECT_EQ(rebuild.Wait(), 0) << "the rebuild failed: the searches saw the old index only";
    EXPECT_GT(searches, 0);
  }
}

}  // namespace
