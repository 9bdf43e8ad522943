// SEARCHWORKLIMIT: a request that needs more index entries than the limit ends its page early with
// the message, keeps the hits found so far and names itself in the error log; a request within
// the limit answers exactly as without the key; and a resident process gives every request the
// whole limit again.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "search/work_limit.h"
#include "search_base.h"

namespace {

constexpr int kFiles = 1500;  // one entry each under "zqwork" and in the date index
constexpr char kPageEnd[] = "</HTML>\r\n<!-- End of document -->\r\n";

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "W%04d.ZIP", number);
  return name;
}

mkbbs::Bbs WorkBase() {
  mkbbs::AreaSpec area;
  area.name = "work";
  area.downloadPath = "C:\\MAX\\FILE\\WORK";
  for (int i = 0; i < kFiles; ++i) {
    area.files.push_back(testsupport::MakeFile(FileName(i), "zqwork", 2001, 1, 1));
  }
  mkbbs::Bbs bbs;
  bbs.areas = {area};
  return bbs;
}

struct Answer {
  std::string page;
  std::string errors;  // what the program wrote to standard error
};

class WorkLimitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(WorkBase()));
    ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
    std::ofstream(limited_) << "[LISTORA]\nINCLUDE=" << site_.configPath()
                            << "\nSEARCHWORKLIMIT=1000\n";
    // Templates that do not place the search program's messages get them as a line of their
    // own after the hits.
    std::ofstream(lineLimited_) << "[LISTORA]\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\nSEARCHENABLE=YES\n"
                                << "LISTPRIVBELOW=Sysop\nTEMPLATEFINDHDR=h\nTEMPLATEFINDITM=i\n"
                                << "TEMPLATEFINDFTR=f\nSEARCHWORKLIMIT=1000\n";
  }

  // One CGI request, with the limit of 1000 or without the key.
  Answer Search(const std::string& query, bool limited) const {
    std::map<std::string, std::string> env = Environment(limited);
    env["REQUEST_METHOD"] = "GET";
    env["QUERY_STRING"] = query;
    const std::string errors = site_.root() + "/errors.txt";
    const testsupport::ProgramResult result = testsupport::RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", SORVIND_PROGRAM, errors}, env, {},
        site_.root());
    EXPECT_EQ(result.exitCode, 0) << query;
    std::ifstream in(errors);
    return {searchtest::WithoutMinute(result.output),
            std::string(std::istreambuf_iterator<char>(in), {})};
  }

  std::map<std::string, std::string> Environment(bool limited) const {
    std::map<std::string, std::string> env = site_.Environment();
    if (limited) env["LISTORA_INI"] = limited_;
    return env;
  }

  // The same with the templates of lineLimited_.
  Answer SearchWithLineTemplates(const std::string& query) {
    const std::string saved = limited_;
    limited_ = lineLimited_;
    Answer answer = Search(query, true);
    limited_ = saved;
    return answer;
  }

  testsupport::BbsSite site_{std::string("INCLUDE=") + SAMPLE_CONFIG +
                             "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n"};
  std::string limited_ = site_.root() + "/limited.ini";
  std::string lineLimited_ = site_.root() + "/line-limited.ini";
};

TEST_F(WorkLimitTest, ARequestPastTheLimitEndsItsPageWithTheMessage) {
  const struct {
    const char* query;
    int firstShown, lastShown;  // the hits found before the limit; -1: none
    const char* logged;         // the query as the log line shows it; nullptr: as it is
  } cases[] = {
      // A keyword required twice is tested entry by entry (no leaf is passed whole). Page 4
      // holds entries 800 to 999: the walk's start and entries 0 to 998 use the 1000.
      {"SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=4", 800, 998, nullptr},
      {"SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=7", -1, -1, nullptr},
      {"SearchStr=%2Bzqwork+%2Bw00*&MultiPage=6", -1, -1, nullptr},
      // A request cannot write a line of its own into the log.
      {"SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=7&x=\nsorvind: \x7f", -1, -1,
       "SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=7&x=?sorvind: ?"},
  };
  for (const auto& c : cases) {
    const Answer limited = Search(c.query, true);
    const std::string& page = limited.page;
    // The sample templates place the message under the page's heading.
    const std::string message(search::kWorkLimitMessage, sizeof search::kWorkLimitMessage - 3);
    EXPECT_NE(page.find("<P CLASS=\"note\" ROLE=\"status\">" + message + "</P>"), std::string::npos)
        << c.query;
    EXPECT_NE(SearchWithLineTemplates(c.query).page.find(std::string(search::kWorkLimitMessage) +
                                                         "f\r\n"),
              std::string::npos)
        << c.query;
    ASSERT_GE(page.size(), sizeof kPageEnd) << c.query;
    EXPECT_EQ(page.substr(page.size() - (sizeof kPageEnd - 1)), kPageEnd) << c.query;
    EXPECT_EQ(limited.errors, std::string("sorvind: search stopped at SEARCHWORKLIMIT=1000: GET ") +
                                  (c.logged != nullptr ? c.logged : c.query) + "\n");
    if (c.firstShown >= 0) {
      EXPECT_NE(page.find(FileName(c.firstShown)), std::string::npos) << c.query;
      EXPECT_NE(page.find(FileName(c.lastShown)), std::string::npos) << c.query;
      EXPECT_EQ(page.find(FileName(c.lastShown + 1)), std::string::npos) << c.query;
    }

    const Answer whole = Search(c.query, false);
    EXPECT_EQ(whole.page.find(search::kWorkLimitMessage), std::string::npos) << c.query;
    EXPECT_EQ(whole.errors, "") << c.query;
    if (c.firstShown >= 0) {
      EXPECT_NE(whole.page.find(FileName(c.lastShown + 1)), std::string::npos) << c.query;
    }
  }
}

TEST_F(WorkLimitTest, RequestsWithinTheLimitAnswerAsWithoutIt) {
  for (const char* query : {"SearchStr=zqwork", "SearchStr=zqwork&MultiPage=3",
                            "Action=Find&DateStr=2001&MultiPage=3", "SearchStr=w0001.zip",
                            "SearchStr=ab", "Action=Find&DateStr=07/05/1999"}) {
    const Answer limited = Search(query, true);
    EXPECT_EQ(limited.page, Search(query, false).page) << query;
    EXPECT_EQ(limited.errors.find("SEARCHWORKLIMIT"), std::string::npos) << query;
  }
}

// The limit is the request's own: a resident process stops each costly request at the same
// place, and answers the requests between them in full.
TEST_F(WorkLimitTest, AResidentProcessGivesEveryRequestTheWholeLimit) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, Environment(true), site_.root());
  const std::string costly = "SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=4";
  const std::string ordinary = "SearchStr=zqwork&MultiPage=3";
  const std::string costlyPage = Search(costly, true).page;
  const std::string ordinaryPage = Search(ordinary, true).page;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(searchtest::WithoutMinute(server.Get(costly)), costlyPage) << round;
    EXPECT_EQ(searchtest::WithoutMinute(server.Get(ordinary)), ordinaryPage) << round;
  }
  EXPECT_TRUE(server.Running());
}

}  // namespace
