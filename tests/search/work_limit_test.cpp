// SEARCHWORKLIMIT: a request that needs more index entries than the limit ends its page early with
// the message, keeps the hits found so far and names itself in the error log; a request within
// the limit answers exactly as without the key; and a resident process gives every request the
// whole limit again.
#include <gtest/gtest.h>

#include <cstdint>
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
constexpr int kPhraseFiles = 30;  // the first ones, whose descriptions hold "zqwork ab"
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
    area.files.push_back(
        testsupport::MakeFile(FileName(i), i < kPhraseFiles ? "zqwork ab" : "zqwork", 2001, 1, 1));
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

// The files from `first` to `last` that the page lists: how many of them in a row, from the first.
int ListedInARow(const std::string& page, int first, int last) {
  int listed = 0;
  while (first + listed <= last && page.find(FileName(first + listed)) != std::string::npos) {
    ++listed;
  }
  return listed;
}

TEST_F(WorkLimitTest, ARequestPastTheLimitEndsItsPageWithTheMessage) {
  const struct {
    const char* query;
    int firstOfPage, lastOfPage;  // the files of the whole page; -1: none is found in time
    const char* logged;           // the query as the log line shows it; nullptr: as it is
  } cases[] = {
      // zqwork without the one file under a key beginning with w00 (W0000.ZIP): each entry
      // costs a unit for the step onto it, beside a few for the searches and the reads of its
      // leaves. Page 4 holds entries 800 to 999, files 801 to 1000: the limit passes a few
      // entries before the page's end.
      {"SearchStr=zqwork+-w00*&MultiPage=4", 801, 1000, nullptr},
      // A keyword required twice costs twice as much, a unit for each of its files' moves: page
      // 4 is not reached.
      {"SearchStr=%2Bzqwork+%2Bzqwork&MultiPage=4", -1, -1, nullptr},
      // A file's record read for a phrase costs as much as kRecordReadWork steps: the limit
      // passes after a few of the first 30 files, which hold the phrase.
      {"SearchStr=%22zqwork+ab%22", 0, kPhraseFiles - 1, nullptr},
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
    const Answer whole = Search(c.query, false);
    EXPECT_EQ(whole.page.find(search::kWorkLimitMessage), std::string::npos) << c.query;
    EXPECT_EQ(whole.errors, "") << c.query;
    if (c.firstOfPage < 0) {
      EXPECT_EQ(page.find("W0"), std::string::npos) << c.query;
      continue;
    }
    // The page keeps the hits found before the limit: the first files of the whole page.
    const int count = c.lastOfPage - c.firstOfPage + 1;
    EXPECT_EQ(ListedInARow(whole.page, c.firstOfPage, c.lastOfPage), count) << c.query;
    const int listed = ListedInARow(page, c.firstOfPage, c.lastOfPage);
    EXPECT_GT(listed, 0) << c.query;
    EXPECT_LT(listed, count) << c.query;
    for (int file = c.firstOfPage + listed; file <= c.lastOfPage; ++file) {
      EXPECT_EQ(page.find(FileName(file)), std::string::npos) << c.query << " " << file;
    }
  }
}

// The limit bounds a phrase's record reads by their units: a page lists no more of the files that
// hold the phrase (the first ones) than the limit pays records for, the first of them opening
// the area and the one that passes the limit tested still, and nearly that many: the walk of the
// phrase's looked-up word costs a unit a file and a few for its leaves.
TEST_F(WorkLimitTest, APhraseReadsTheRecordsItsLimitPaysFor) {
  for (const std::uint32_t limit : {1000u, 2000u, 3600u}) {
    std::ofstream(limited_) << "[LISTORA]\nINCLUDE=" << site_.configPath()
                            << "\nSEARCHWORKLIMIT=" << limit << "\n";
    const Answer answer = Search("SearchStr=%22zqwork+ab%22", true);
    const int paid =
        1 + static_cast<int>((limit - search::kAreaOpenWork - search::kRecordReadWork) /
                             search::kRecordReadWork);
    const int listed = ListedInARow(answer.page, 0, kPhraseFiles - 1);
    EXPECT_LE(listed, paid + 1) << limit;
    EXPECT_GE(listed, paid - 1) << limit;
    EXPECT_NE(answer.errors.find("search stopped"), std::string::npos) << limit;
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
