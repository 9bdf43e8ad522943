// Runs the real dicecast binary with a controlled environment and compares every byte it writes.
// The clock is fixed with libfaketime, so the drawn number follows from the second alone: at
// second 7 the generator draws 12436, at second 3 it draws 19373, at second 0 it draws 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

const std::string kHeader = "Content-type: text/html\r\nPragma: no-cache\r\n\r\n";

struct Result {
  std::string output;
  int exitCode;
};

std::string Repeat(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

bool HaveFakeTime() { return std::strlen(FAKETIME_LIBRARY) > 0; }

// Runs dicecast for one request: method or query left unset when nullptr, the clock frozen at
// the given local time.
Result Request(const char* method, const char* query, const char* clock = "2024-03-10 12:00:07") {
  std::map<std::string, std::string> env = {{"TZ", "UTC"},
                                            {"LD_PRELOAD", FAKETIME_LIBRARY},
                                            {"FAKETIME", clock},
                                            {"FAKETIME_NO_CACHE", "1"}};
  // The sanitizer runtime wants to be loaded first; the preloaded clock library does no harm.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string("verify_asan_link_order=0") +
                        (asan != nullptr ? std::string(":") + asan : "");
  std::vector<std::string> unset;
  for (auto [name, value] : {std::pair{"REQUEST_METHOD", method}, std::pair{"QUERY_STRING", query}}) {
    if (value != nullptr) {
      env[name] = value;
    } else {
      unset.push_back(name);
    }
  }
  testsupport::ProgramResult run = testsupport::RunProgram(DICECAST_PATH, {}, env, unset);
  return Result{run.output, run.exitCode};
}

TEST(Dicecast, RefusesWithTheFirstFailingCheck) {
  struct Case {
    const char* method;
    const char* query;
    const char* message;
  } cases[] = {
      {nullptr, "Path=/a&Name=b*&Count=4", "No REQUEST_METHOD environment variable found\r\n"},
      {"POST", "Path=/a&Name=b*&Count=4",
       "This script should be referenced with a METHOD of GET\r\n"},
      {"GET", nullptr, "No QUERY_STRING query information to decode\r\n"},
      {"GET", "", "No PATH information found\r\n"},
      {"GET", "Count=0", "No PATH information found\r\n"},
      {"GET", "Name=a*&Count=3", "No PATH information found\r\n"},
      {"GET", "Path=&Name=a&Count=3", "No PATH information found\r\n"},
      {"GET", "Path=%00x&Name=a&Count=3", "No PATH information found\r\n"},
      {"GET", "Path=/i&Count=0", "No NAME information found\r\n"},
      {"GET", "Path=/i&Name=&Count=3", "No NAME information found\r\n"},
      {"GET", "Path=/i&Name=a", "No COUNT information found\r\n"},
      {"GET", "Path=/i&Name=a&Count=", "No COUNT information found\r\n"},
      {"GET", "Path=/i&Name=a&Count=0", "No COUNT information found\r\n"},
      {"GET", "Path=/i&Name=a&Count=abc", "No COUNT information found\r\n"},
      {"GET", "Path=/i&Name=a&Count=%005", "No COUNT information found\r\n"},
      {"GET", "Path=/i&Name=a&Count=-5", "No COUNT information found\r\n"},
  };
  for (const Case& c : cases) {
    Result result = Request(c.method, c.query);
    EXPECT_EQ(result.output, kHeader + c.message) << (c.query != nullptr ? c.query : "(no query)");
    EXPECT_EQ(result.exitCode, 1) << (c.query != nullptr ? c.query : "(no query)");
  }
}

struct AnswerCase {
  const char* clock;
  std::string query;
  std::string body;
};

void ExpectAnswers(const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    Result result = Request("GET", c.query.c_str(), c.clock);
    EXPECT_EQ(result.output, kHeader + c.body) << c.query << " at " << c.clock;
    EXPECT_EQ(result.exitCode, 0) << c.query << " at " << c.clock;
  }
}

TEST(Dicecast, AnswersWithThePathAndTheNumberedName) {
  if (!HaveFakeTime()) {
    GTEST_SKIP() << "libfaketime not found; the drawn number depends on the clock";
  }
  ExpectAnswers({
      {"2024-03-10 12:00:07", "Path=/img&Name=logo*.gif&Count=4", "/img/logo1.gif"},
      {"2024-03-10 12:59:07", "Path=/img/&Name=logo*.gif&Count=4", "/img/logo1.gif"},
      {"2024-03-10 12:34:03", "Path=/p&Name=a*b*&Count=6", "/p/a3b3"},
      {"2024-03-10 12:34:03", "Path=/p&Name=plain.gif&Count=6", "/p/plain.gif"},
      {"2024-03-10 12:00:00", "path=/x&NAME=y*&count=9", "/x/y0"},
      {"2024-03-10 12:00:07", "Path=/first&path=/second&Name=a*&Count=4", "/first/a1"},
      {"2024-03-10 12:00:07", "Path=%2Fimg&Name=a%2A&Count=+12abc", "/img/a4"},
      {"2024-03-10 12:00:07", "Path=/a&Name=n*&Count=131076", "/a/n49747"},
      {"2024-03-10 12:00:07", "Path=/a&Name=n*&Count=1000000", "/a/n379528"},
      {"2024-03-10 12:00:07", "Path=/a&Name=n*&Count=99999999999999999999", "/a/n815030568"},
  });
}

TEST(Dicecast, EscapesHostileRequestTextAndStaysWithinItsTexts) {
  if (!HaveFakeTime()) {
    GTEST_SKIP() << "libfaketime not found; the drawn number depends on the clock";
  }
  const char* clock = "2024-03-10 12:00:07";  // Count=4 draws 1, Count=131076 draws 49747
  ExpectAnswers({
      {clock, "Path=<script>alert(1)</script>&Name=x*.gif&Count=4",
       "&lt;script&gt;alert(1)&lt;/script&gt;/x1.gif"},
      {clock, "Path=%22onmouseover%3D%27x&Name=%3Cimg%3E*&Count=4",
       "&quot;onmouseover=&#39;x/&lt;img&gt;1"},
      {clock, "Path=/a&b&Name=R%26D*&Count=4", "/a/R&amp;D1"},
      {clock, "Path=/%E9t%E9&Name=\xFF\x80*&Count=4", "/\xE9t\xE9/\xFF\x80" "1"},
      {clock, "Path=/a&Name=ab%00cd*&Count=4", "/a/ab"},
      {clock, "Path=" + std::string(300, 'p') + "&Name=n*&Count=4", std::string(122, 'p') + "/n1"},
      // 102 numbers make 510 characters; a 103rd would pass the name's 511.
      {clock, "Path=/a&Name=" + Repeat("*", 122) + "&Count=131076", "/a/" + Repeat("49747", 102)},
      // More than the console's 1023 characters once escaped: the answer is still whole.
      {clock, "Path=" + Repeat("\"", 122) + "&Name=" + Repeat("\"*", 61) + "&Count=4",
       Repeat("&quot;", 122) + "/" + Repeat("&quot;1", 61)},
  });
}

}  // namespace
