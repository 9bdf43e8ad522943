// Searches running side by side: many at once on the same indexes, and searches while the
// generator rebuilds the indexes under them.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "search_base.h"

extern char** environ;

namespace {

// A program started without waiting for it; its standard output goes to a file.
class Running {
 public:
  Running(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& env, const std::string& outputPath) {
    std::vector<std::string> texts;
    for (char** e = environ; *e != nullptr; ++e) texts.emplace_back(*e);
    for (const auto& [name, value] : env) texts.push_back(name + "=" + value);
    std::vector<char*> envp, argv{const_cast<char*>(program.c_str())};
    for (std::string& text : texts) envp.push_back(text.data());
    envp.push_back(nullptr);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, 1);
      const int nothing = open("/dev/null", O_RDONLY);
      dup2(nothing, 0);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(out);
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // True once the program has ended (and has been waited for).
  bool Finished() {
    int status = 0;
    return waitpid(pid_, &status, WNOHANG) == pid_;
  }

 private:
  pid_t pid_ = -1;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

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
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(searchtest::SearchBase()));
    ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  }
  testsupport::BbsSite site_{kConfig};
};

TEST_F(ConcurrentSearchTest, FiftySearchesAtOnceAllAnswerTheSamePage) {
  const std::string query = "SearchStr=game+zip*&MultiPage=1";
  const std::string expected = site_.Sorvind(query).output;
  ASSERT_NE(expected.find("200 more"), std::string::npos) << expected;
  std::vector<Running> searches;
  for (int i = 0; i < 50; ++i) {
    searches.emplace_back(SORVIND_PROGRAM, std::vector<std::string>{}, Request(site_, query),
                          site_.root() + "/out" + std::to_string(i));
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
    Running rebuild(LISTORA_PROGRAM, {"-A", "-Q"}, site_.Environment(), site_.root() + "/gen");
    int searches = 0;
    while (!rebuild.Finished()) {
      const std::size_t which = searches++ % queries.size();
      EXPECT_EQ(site_.Sorvind(queries[which]).output, expected[which]) << queries[which];
    }
    EXPECT_GT(searches, 0);
  }
}

}  // namespace
