// The search program under a FastCGI server: one process answers request after request, each
// byte for byte as a CGI process of its own answers it, whatever came before it; a rebuilt index,
// a changed configuration and a missing index are seen by the next request.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "mkbbs/writer.h"
#include "run_program.h"
#include "search_base.h"

namespace {

using searchtest::WithoutMinute;

std::string SampleConfig() {
  return std::string("INCLUDE=") + SAMPLE_CONFIG + "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n";
}

class FastCgiSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(base_));
    ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  }

  // The answer of a CGI process of its own to the same variables.
  std::string CgiAnswer(const std::map<std::string, std::string>& variables) const {
    return searchtest::CgiAnswer(site_.Environment(), site_.root(), variables);
  }

  static std::string FastCgiAnswer(const testsupport::FastCgiProgram& server,
                                   const std::map<std::string, std::string>& variables) {
    return WithoutMinute(server.Answer(variables));
  }

  // Copies the areas' own files of base_ over the site's, in place; FAREA.DAT stays as it is.
  void RewriteAreasInPlace() {
    testsupport::TempDir scratch;
    ASSERT_EQ(mkbbs::WriteBbs(base_, scratch.path()), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path())) {
      if (entry.path().filename().string().rfind("files.", 0) != 0) continue;
      const auto relative = std::filesystem::relative(entry.path(), scratch.path());
      std::filesystem::copy_file(entry.path(), site_.root() + "/bbs/" + relative.string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }

  testsupport::BbsSite site_{SampleConfig()};
  mkbbs::Bbs base_ = searchtest::SearchBase();
};

std::map<std::string, std::string> Get(const std::string& query) {
  return {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}};
}

TEST_F(FastCgiSearchTest, EachAnswerIsTheCgiAnswerWhateverCameBefore) {
  std::string prefixes = "SearchStr=";
  for (int i = 0; i < 40; ++i) prefixes += std::string("g") + char('a' + i % 26) + "m*+";
  std::vector<std::map<std::string, std::string>> requests = {
      Get("SearchStr=game&MultiPage=1"), Get("Action=Find&DateStr=1999"),
      Get("SearchStr=%22x-ray%22+dos"), Get("SearchStr=ab"), Get("Action=Find&DateStr=07%2F05"),
      Get("SearchStr=zip*&MultiPage=0"), Get("Action=Find&DateButton=Week"),
      Get("Action=Find&DateButton=Month&MultiPage=2"), Get("SearchStr=game+-gam*&MultiPage=9"),
      Get("SearchStr=%3Czq%3E+game"), Get(prefixes + "&MultiPage=32767"), Get(""), Get("%"),
      Get("SearchStr=" + std::string(5000, 'a')),
      Get("Action=Find&DateStr=" + std::string(900, '9')),
      {{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "SearchStr=zip"}},
      {{"REQUEST_METHOD", "GET"}}, {{"QUERY_STRING", "SearchStr=zip"}}};
  std::vector<std::string> expected;
  for (const auto& request : requests) expected.push_back(CgiAnswer(request));

  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(FastCgiAnswer(server, requests[i]), expected[i])
          << "request " << i << ", round " << round;
    }
    std::reverse(requests.begin(), requests.end());
    std::reverse(expected.begin(), expected.end());
  }
  EXPECT_TRUE(server.Running());
}

TEST_F(FastCgiSearchTest, NothingOfOneRequestShowsInTheNext) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  const std::string plain = CgiAnswer(Get("SearchStr=zip"));
  const struct {
    std::map<std::string, std::string> request;
    std::string trace;  // what of it must not reach the next answer
  } before[] = {
      {Get("SearchStr=zqmark+game&MultiPage=7"), "zqmark"},
      {Get("SearchStr=game&MultiPage=1"), "MultiPage=2"},
      {Get("Action=Find&DateStr=1987-06-05"), "1987-06-05"},
      {Get("Action=Find&DateStr=zq%3Cdate"), "zq&lt;date"},
      {{{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "x"}}, "METHOD of GET"},
  };
  for (const auto& [request, trace] : before) {
    ASSERT_NE(FastCgiAnswer(server, request).find(trace), std::string::npos) << trace;
    const std::string next = FastCgiAnswer(server, Get("SearchStr=zip"));
    EXPECT_EQ(next, plain) << "after " << trace;
    EXPECT_EQ(next.find(trace), std::string::npos) << trace;
  }
}

// spawn-fcgi leaves a process's standard error on /dev/null: the reason of a refusal must travel
// with the request to the web server, which logs it.
TEST_F(FastCgiSearchTest, TheReasonOfARefusalGoesWithTheRequestToTheServer) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  const std::map<std::string, std::string> post = {{"REQUEST_METHOD", "POST"},
                                                   {"QUERY_STRING", "SearchStr=zip"}};
  const std::string reason = server.ErrorStream(post);
  EXPECT_TRUE(reason.starts_with("sorvind: request refused: ")) << reason;
  EXPECT_TRUE(reason.ends_with("\n")) << reason;
  EXPECT_EQ(server.ErrorStream(Get("SearchStr=zip")), "");
  EXPECT_EQ(server.ProcessErrors(), "");
}

// A site that cannot be read is answered like any other request: the response header first,
// with its 500 status line, then what the readers said and why no search runs, while the error
// stream gets the same lines with the system's reason for each. A CGI process and a resident one
// answer alike, and the resident one answers the repaired site at the next request.
TEST_F(FastCgiSearchTest, ADamagedSiteIsAnsweredHeaderFirstWithTheReasonsOnTheErrorStream) {
  const std::string header =
      "Status: 500 Internal Server Error\r\nContent-type: text/html\r\nPragma: no-cache\r\n\r\n";
  const std::string missing = site_.root() + "/missing.ini";
  const std::string areaFile = site_.root() + "/bbs/c/MOVED/FAREA.DAT";
  const struct {
    const char* what;
    std::string lines;          // of the configuration file, after its INCLUDE of the site's
    std::string body;           // after the header
    std::string reasonsPrefix;  // what the error stream starts with
  } cases[] = {
      {"an INCLUDE file that is not there", "INCLUDE=" + missing + "\n",
       "\nERROR: Failed to load INCLUDE file " + missing + "!\nError: INI file not found\r\n",
       "sorvind: ERROR: Failed to load INCLUDE file " + missing + "! -- tried " + missing +
           ": No such file or directory\nsorvind: Error: INI file not found -- tried "},
      {"an area file that is not there", "MAXPATH=C:\\MOVED\n",
       "Error: Maximus data file not found\r\n",
       "sorvind: Error: Maximus data file not found -- tried " + areaFile +
           ": No such file or directory\n"},
  };
  const std::string config = site_.root() + "/damaged.ini";
  const std::string sound = "[LISTORA]\nINCLUDE=" + site_.configPath() + "\n";
  std::map<std::string, std::string> env = site_.Environment();
  env["LISTORA_INI"] = config;
  env["REQUEST_METHOD"] = "GET";
  env["QUERY_STRING"] = "SearchStr=zip";
  const std::string answered = CgiAnswer(Get("SearchStr=zip"));
  ASSERT_NE(answered.find("ZIP"), std::string::npos);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(config, std::ios::trunc) << sound << c.lines;
    const std::string errors = site_.root() + "/errors";
    const testsupport::ProgramResult cgi = testsupport::RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" 2>\"$1\"", SORVIND_PROGRAM, errors}, env, {}, site_.root());
    EXPECT_EQ(cgi.exitCode, 1);
    EXPECT_EQ(cgi.output, header + c.body);
    std::ifstream errorFile(errors);
    const std::string cgiReasons{std::istreambuf_iterator<char>(errorFile), {}};
    EXPECT_TRUE(cgiReasons.starts_with(c.reasonsPrefix)) << cgiReasons;

    testsupport::FastCgiProgram server(SORVIND_PROGRAM, env, site_.root());
    EXPECT_EQ(server.Answer(Get("SearchStr=zip")), header + c.body);
    const std::string reasons = server.ErrorStream(Get("SearchStr=zip"));
    EXPECT_TRUE(reasons.starts_with(c.reasonsPrefix)) << reasons;
    EXPECT_EQ(server.ProcessErrors(), "");
    std::ofstream(config, std::ios::trunc) << sound;
    EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zip")), answered);
    EXPECT_EQ(server.ErrorStream(Get("SearchStr=zip")), "");
  }
}

TEST_F(FastCgiSearchTest, RebuildsAndChangesAreSeenByTheNextRequest) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  const std::string before = FastCgiAnswer(server, Get("SearchStr=zqnew"));
  EXPECT_EQ(before, CgiAnswer(Get("SearchStr=zqnew")));

  // A rebuild renames new index files over the open ones.
  base_.areas[0].files.push_back(testsupport::MakeFile("ZQNEW.ZIP", "zqnew arrival"));
  ASSERT_TRUE(site_.WriteBase(base_));
  ASSERT_EQ(site_.Listora({"-Q", "-A"}).exitCode, 0);
  const std::string after = FastCgiAnswer(server, Get("SearchStr=zqnew"));
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("ZQNEW.ZIP"), std::string::npos);
  EXPECT_EQ(after, CgiAnswer(Get("SearchStr=zqnew")));

  // A missing index fails that request only.
  const std::string index = site_.web() + "/lrasrch.idx";
  std::filesystem::rename(index, index + ".away");
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zqnew")), CgiAnswer(Get("SearchStr=zqnew")));
  std::filesystem::rename(index + ".away", index);
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zqnew")), after);

  // The configuration is read again once it changed, and so is a missing one; so are the
  // result page's lines, which a resident process takes apart once for the settings it read.
  std::ofstream(site_.configPath(), std::ios::app)
      << "TEMPLATEFINDHDR=<zqhead>\nTEMPLATEFINDITM=<zqitem>\nTEMPLATEFINDFTR=<zqfoot>\n";
  const std::string retemplated = FastCgiAnswer(server, Get("SearchStr=zqnew"));
  for (const char* line : {"<zqhead>", "<zqitem>", "<zqfoot>"}) {
    EXPECT_NE(retemplated.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(retemplated, CgiAnswer(Get("SearchStr=zqnew")));
  std::ofstream(site_.configPath(), std::ios::app) << "SEARCHENABLE=NO\n";
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zqnew")), CgiAnswer(Get("SearchStr=zqnew")));
  std::filesystem::rename(site_.configPath(), site_.configPath() + ".away");
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zqnew")), CgiAnswer(Get("SearchStr=zqnew")));
  std::filesystem::rename(site_.configPath() + ".away", site_.configPath());
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zqnew")), CgiAnswer(Get("SearchStr=zqnew")));
  EXPECT_TRUE(server.Running());
}

// The resident process keeps the areas' files open between requests: a file base rewritten in
// place, without a rebuild or a change to the area file, shows in the next answer's records, as
// it does in a CGI process's.
TEST_F(FastCgiSearchTest, AFileBaseRewrittenInPlaceShowsInTheNextAnswer) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  const std::string before = FastCgiAnswer(server, Get("SearchStr=zip"));
  ASSERT_NE(before.find("archiver for dos"), std::string::npos);

  base_.areas[0].files[2].description = "ZIP archiver, now for OS/2 as well";
  RewriteAreasInPlace();
  const std::string after = FastCgiAnswer(server, Get("SearchStr=zip"));
  EXPECT_NE(after.find("now for OS/2 as well"), std::string::npos);
  EXPECT_EQ(after, CgiAnswer(Get("SearchStr=zip")));

  base_.areas[0].files.clear();
  RewriteAreasInPlace();
  EXPECT_EQ(FastCgiAnswer(server, Get("SearchStr=zip")), CgiAnswer(Get("SearchStr=zip")));
}

// A resident process keeps the record numbers of the areas it tests for phrases again: an area
// rewritten in place with its records in another order (FILES.IDX keeps its order of names) is
// answered as a CGI process reads it.
TEST_F(FastCgiSearchTest, APhraseFollowsAnAreaRewrittenInPlace) {
  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  const auto phrase = Get("SearchStr=%22archiver+for+dos%22");
  const std::string before = FastCgiAnswer(server, phrase);
  ASSERT_NE(before.find("ARJ.EXE"), std::string::npos);
  EXPECT_EQ(before, CgiAnswer(phrase));
  EXPECT_EQ(FastCgiAnswer(server, phrase), before);  // with the record numbers kept
  std::vector<mkbbs::FileSpec>& files = base_.areas[0].files;
  ASSERT_EQ(files[0].name, "ARJ.EXE");
  files[0].description = "ARJ archiver for OS/2";
  std::reverse(files.begin(), files.end());
  RewriteAreasInPlace();
  const std::string after = FastCgiAnswer(server, phrase);
  EXPECT_EQ(after.find("ARJ.EXE"), std::string::npos);
  EXPECT_NE(after.find("PKZIP.ZIP"), std::string::npos);
  EXPECT_EQ(after, CgiAnswer(phrase));
  EXPECT_EQ(FastCgiAnswer(server, phrase), after);
}

// An operator may publish a new file base by pointing a link at another folder, which no watch on
// the old folder sees: the rebuild that goes with it renames new indexes into place, and with them
// every area is opened afresh.
TEST_F(FastCgiSearchTest, AFileBaseSwappedThroughALinkShowsAfterTheRebuild) {
  namespace fs = std::filesystem;
  fs::path archive;
  for (const auto& entry : fs::recursive_directory_iterator(site_.root() + "/bbs")) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    if (entry.is_directory() && name == "archive") archive = entry.path();
  }
  ASSERT_FALSE(archive.empty());
  fs::rename(archive, archive.string() + ".1");
  fs::create_directory_symlink(archive.filename().string() + ".1", archive);

  testsupport::FastCgiProgram server(SORVIND_PROGRAM, site_.Environment(), site_.root());
  ASSERT_NE(FastCgiAnswer(server, Get("SearchStr=zip")).find("archiver for dos"),
            std::string::npos);

  base_.areas[0].files[2].description = "ZIP archiver, swapped in";
  testsupport::TempDir scratch;
  ASSERT_EQ(mkbbs::WriteBbs(base_, scratch.path()), 0);
  const fs::path written =
      scratch.path() / archive.lexically_relative(site_.root() + "/bbs");
  fs::copy(written, archive.string() + ".2");
  fs::create_directory_symlink(archive.filename().string() + ".2", archive.string() + ".new");
  fs::rename(archive.string() + ".new", archive);
  ASSERT_EQ(site_.Listora({"-Q", "-A"}).exitCode, 0);

  const std::string after = FastCgiAnswer(server, Get("SearchStr=zip"));
  EXPECT_NE(after.find("swapped in"), std::string::npos);
  EXPECT_EQ(after, CgiAnswer(Get("SearchStr=zip")));
}

}  // namespace
