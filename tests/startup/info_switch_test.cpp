// --version and --help of every program as an operator types them: the version line, the usage
// with exit code 0, and the web programs answering a web request as one whatever its words.
// listora's own, whose standard output is its help screen for both, are in startup_test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using testsupport::ProgramResult;
using testsupport::RunProgram;

struct Program {
  const char* name;
  const char* path;
  const char* usage;  // how its --help starts
};

const Program kPrograms[] = {
    {"mkbbs", MKBBS_BIN, "usage: mkbbs "},
    {"listora-idx", LISTORA_IDX_BIN, "Usage: listora-idx check FILE"},
    {"sorvind", SORVIND_BIN, "usage: sorvind  (run by a web server"},
    {"gangway", GANGWAY_BIN, "usage: gangway  (run by a web server"},
    {"dicecast", DICECAST_BIN, "usage: dicecast  (run by a web server"},
};

// Outside a web request: no configuration is read, nothing else is written.
const std::vector<std::string> kNoRequest = {"REQUEST_METHOD", "QUERY_STRING", "LISTORA_INI"};

TEST(InfoSwitch, VersionAndHelpOfEveryProgram) {
  for (const Program& program : kPrograms) {
    ProgramResult version = RunProgram(program.path, {"--version"}, {}, kNoRequest);
    EXPECT_EQ(version.exitCode, 0) << program.name;
    EXPECT_EQ(version.output, std::string(program.name) + " (Listora) 1.11\n");
    ProgramResult help = RunProgram(program.path, {"--help"}, {}, kNoRequest);
    EXPECT_EQ(help.exitCode, 0) << program.name;
    EXPECT_EQ(help.output.rfind(program.usage, 0), 0u) << program.name << ": " << help.output;
  }
}

// A web server may hand an index query ("?--version") to a CGI program as its arguments: with a
// request in the environment, the words are no switches and the answer is the request's.
TEST(InfoSwitch, WebProgramsAnswerTheRequestWhateverTheirWords) {
  const struct {
    const char* path;
    const char* answer;
  } cases[] = {
      {SORVIND_BIN, "Status: 500"},  // no configuration here
      {GANGWAY_BIN, "Status: 404"},
      {DICECAST_BIN, "Status: 400"},  // no Path, Name or Count
  };
  for (const auto& c : cases) {
    for (const char* word : {"--version", "--help"}) {
      ProgramResult result = RunProgram(
          c.path, {word}, {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", word}}, {"LISTORA_INI"});
      EXPECT_EQ(result.output.rfind(c.answer, 0), 0u)
          << c.path << " " << word << ": " << result.output;
    }
  }
}

}  // namespace
