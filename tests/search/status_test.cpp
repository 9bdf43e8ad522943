// Every kind of answer of the search program with its HTTP status, as a CGI process of its own and
// through one resident process: the CGI status line in front of the header (none for 200), the
// header with the charset of a site in UTF-8, and the body, the same bytes both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "search_base.h"

namespace {

using searchtest::WithoutMinute;
using Variables = std::map<std::string, std::string>;

constexpr char kJsonHeader[] =
    "Content-type: application/x-suggestions+json\r\nPragma: no-cache\r\n\r\n";

std::string SampleConfig() {
  return std::string("INCLUDE=") + SAMPLE_CONFIG + "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n";
}

Variables Request(const std::string& method, const std::string& query) {
  return {{"REQUEST_METHOD", method}, {"QUERY_STRING", query}};
}

struct StatusCase {
  Variables request;
  std::string status;  // the status lines in front of the header
  std::string header;
  std::string body;  // a part of the body; empty: no body at all
};

// Each case's CGI answer and the resident process's answer to it, twice over.
void ExpectStatuses(const testsupport::BbsSite& site, const std::vector<StatusCase>& cases,
                    const std::map<std::string, std::string>& environment) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, environment, site.root());
  for (int round = 0; round < 2; ++round) {
    for (const StatusCase& c : cases) {
      const std::string query =
          c.request.contains("QUERY_STRING") ? c.request.at("QUERY_STRING") : "(no query)";
      const std::string cgi = searchtest::CgiAnswer(environment, site.root(), c.request);
      const std::string head = c.status + c.header;
      EXPECT_EQ(cgi.substr(0, head.size()), head) << query;
      if (c.body.empty()) {
        EXPECT_EQ(cgi, head) << query;
      } else {
        EXPECT_NE(cgi.find(c.body, head.size()), std::string::npos) << query << "\n" << cgi;
      }
      // Templates that show the program's messages get them there, not as lines of their own.
      for (const char* line : {"Please enter a search string\r\n", "Error: searching file base\r\n",
                               "Not a valid date: write it as YYYY-MM-DD\r\n",
                               "Error: Listora Idx file not found\r\n"}) {
        EXPECT_EQ(cgi.find(line), std::string::npos) << query << ": " << line;
      }
      EXPECT_EQ(WithoutMinute(server.Answer(c.request)), cgi) << query;
    }
  }
  EXPECT_TRUE(server.Running());
}

class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site_.WriteBase(searchtest::SearchBase())); }

  testsupport::BbsSite site_{SampleConfig()};
};

TEST_F(StatusTest, EveryAnswerSaysItsStatusBeforeTheHeaderItAlwaysHad) {
  ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  const std::string html = searchtest::kSampleHeader;
  const std::string bad = "Status: 400 Bad Request\r\n";
  const std::vector<StatusCase> cases = {
      {Request("GET", "SearchStr=zip"), "", html, "PKZIP.ZIP"},
      {Request("get", "Action=Find&DateStr=1999"), "", html, "FOOBAR.TXT"},
      {Request("HEAD", "SearchStr=zip"), "", html, ""},
      {Request("GET", "SearchStr=zi*"), "", html,
       "Nothing to search for in &quot;zi*&quot;: a word, and the start of a word before *, "
       "needs three letters or more."},
      {Request("POST", "SearchStr=zip"), "Status: 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n",
       html, "This script should be referenced with a METHOD of GET\r\n"},
      {{{"QUERY_STRING", "SearchStr=zip"}},
       bad,
       html,
       "No REQUEST_METHOD environment variable found\r\n"},
      {{{"REQUEST_METHOD", "GET"}}, bad, html, "No QUERY_STRING query information to decode\r\n"},
      {Request("HEAD", "Action=Find&DateStr=garbage"), bad, html, ""},
      {Request("GET", "Action=Find&DateStr=garbage"), bad, html,
       "&quot;garbage&quot; is not a valid date: write it as YYYY-MM-DD, for example "
       "1999-05-07."},
      {Request("GET", "Action=Find&DateStr=1995-13-45"), bad, html,
       "&quot;1995-13-45&quot; is not a valid date"},
      {Request("GET", "Action=Find&DateStr=11111111111"), bad, html,
       "&quot;11111111111&quot; is not a valid date"},
      {Request("GET", "SearchStr=game&MultiPage=9"), "Status: 404 Not Found\r\n", html,
       "Page 10 is past the end of the results, which end on page 3. <A "
       "HREF=\"/cgi-bin/sorvind?Action=Search&amp;SearchStr=game&amp;MultiPage=2\">Go to page "
       "3</A>"},
      {Request("GET", "Action=Find&DateStr=2002&MultiPage=1"), "Status: 404 Not Found\r\n", html,
       "Page 2 is past the end of the results: nothing matched."},
      {Request("GET", "Action=Suggest&SearchStr=zip"), "", kJsonHeader, "[\"zip\",["},
      {Request("HEAD", "Action=Suggest&SearchStr=zip"), "", kJsonHeader, ""},
  };
  ExpectStatuses(site_, cases, site_.Environment());
}

TEST_F(StatusTest, SwitchedOffSearchesSaySoWhereTheTemplatesShowIt) {
  testsupport::BbsSite off(SampleConfig() + "SEARCHENABLE=NO\nFINDENABLE=NO\n");
  ASSERT_TRUE(off.WriteBase(searchtest::SearchBase()));
  const std::string html = searchtest::kSampleHeader;
  ExpectStatuses(
      off,
      {{Request("GET", "SearchStr=zip"), "", html,
        "<P CLASS=\"note\" ROLE=\"status\">The keyword search is switched off on this "
        "site.</P>"},
       {Request("GET", "Action=Find"), "", html,
        "<P CLASS=\"note\" ROLE=\"status\">The search for new files is switched off on "
        "this site.</P>"},
       {Request("GET", "Action=Suggest&SearchStr=zip"), "", kJsonHeader, "[\"zip\",[]]"}},
      off.Environment());
}

TEST_F(StatusTest, AMissingIndexOrConfigurationIsAServerError) {
  const std::string error = "Status: 500 Internal Server Error\r\n";
  const std::string html = searchtest::kSampleHeader;
  const std::string missing = "The search cannot be used right now: its index is missing";
  ExpectStatuses(
      site_,
      {{Request("GET", "SearchStr=zip"), error, html, missing},
       {Request("GET", "Action=Find"), error, html, missing},
       {Request("GET", "Action=Suggest&SearchStr=zip"), error, kJsonHeader, "[\"zip\",[]]"}},
      site_.Environment());

  // Without a configuration nothing is known of the site: the plain header, the old messages.
  const std::string plain = "Content-type: text/html\r\nPragma: no-cache\r\n\r\n";
  std::map<std::string, std::string> environment = site_.Environment();
  environment["LISTORA_INI"] = site_.root() + "/missing.ini";
  ExpectStatuses(
      site_,
      {{Request("GET", "SearchStr=zip"), error, plain, "Error: INI file not found\r\n"},
       {Request("POST", "SearchStr=zip"), error, plain, "Error: INI file not found\r\n"}},
      environment);
  environment = site_.Environment();
  environment["LISTORA_DRIVES"] = "C=" + site_.root() + "/nothing";
  ExpectStatuses(
      site_,
      {{Request("GET", "SearchStr=zip"), error, plain, "Error: Maximus data file not found\r\n"}},
      environment);
}

}  // namespace
