// Runs the real dicecast binary with a controlled environment and compares every byte it writes.
// The drawn number comes from the system's random source, so answers are checked for their form
// and range; libfaketime freezes the clock to show that the number no longer follows from it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fastcgi_program.h"
#include "run_program.h"
#include "skip.h"

namespace {

const std::string kHeader = "Content-type: text/html\r\nPragma: no-cache\r\n\r\n";
// The CGI status lines in front of the header of a refusal: another method, or a request
// without what it needs.
const std::string kMethodNotAllowed = "Status: 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n";
const std::string kBadRequest = "Status: 400 Bad Request\r\n";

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
  for (auto [name, value] :
       {std::pair{"REQUEST_METHOD", method}, std::pair{"QUERY_STRING", query}}) {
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
    const std::string& status = kBadRequest;
  } cases[] = {
      {nullptr, "Path=/a&Name=b*&Count=4", "No REQUEST_METHOD environment variable found\r\n"},
      {"POST", "Path=/a&Name=b*&Count=4",
       "This script should be referenced with a METHOD of GET\r\n", kMethodNotAllowed},
      {"PUT", "Path=/a&Name=b*&Count=4",
       "This script should be referenced with a METHOD of GET\r\n", kMethodNotAllowed},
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
    EXPECT_EQ(result.output, c.status + kHeader + c.message)
        << (c.query != nullptr ? c.query : "(no query)");
    EXPECT_EQ(result.exitCode, 1) << (c.query != nullptr ? c.query : "(no query)");
  }
}

// HEAD is answered wherever GET is: the same header, no body; a refusal keeps its status.
TEST(Dicecast, HeadGetsTheHeaderAlone) {
  EXPECT_EQ(Request("HEAD", "Path=/a&Name=b*&Count=4").output, kHeader);
  EXPECT_EQ(Request("head", "Path=/a&Name=b*&Count=4").exitCode, 0);
  const Result refused = Request("HEAD", "Path=/a&Count=4");
  EXPECT_EQ(refused.output, kBadRequest + kHeader);
  EXPECT_EQ(refused.exitCode, 1);
}

// An expected answer: the body with '@' wherever the drawn number stands.
struct AnswerCase {
  std::string query;
  std::string body;
  long count;
};

// Matches an answer against its pattern: every '@' must be the same decimal number, from 0 to
// count; returns that number, or -1 when the answer does not match.
long MatchAnswer(const std::string& answer, const std::string& pattern, long count) {
  long number = -1;
  std::size_t at = 0;
  for (char c : pattern) {
    if (c != '@') {
      if (at >= answer.size() || answer[at] != c) return -1;
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < answer.size() && std::isdigit(static_cast<unsigned char>(answer[end]))) ++end;
    if (end == at || end - at > 10) return -1;
    const long value = std::stol(answer.substr(at, end - at));
    if (value > count || (number >= 0 && value != number)) return -1;
    number = value;
    at = end;
  }
  return at == answer.size() ? std::max(number, 0L) : -1;
}

void ExpectAnswers(const std::vector<AnswerCase>& cases) {
  for (const AnswerCase& c : cases) {
    Result result = Request("GET", c.query.c_str());
    ASSERT_EQ(result.output.substr(0, kHeader.size()), kHeader) << c.query;
    EXPECT_GE(MatchAnswer(result.output.substr(kHeader.size()), c.body, c.count), 0)
        << c.query << " answered " << result.output.substr(kHeader.size());
    EXPECT_EQ(result.exitCode, 0) << c.query;
  }
}

TEST(Dicecast, AnswersWithThePathAndTheNumberedName) {
  ExpectAnswers({
      {"Path=/img&Name=logo*.gif&Count=4", "/img/logo@.gif", 4},
      {"Path=/img/&Name=logo*.gif&Count=4", "/img/logo@.gif", 4},
      {"Path=/p&Name=a*b*&Count=6", "/p/a@b@", 6},
      {"Path=/p&Name=plain.gif&Count=6", "/p/plain.gif", 6},
      {"path=/x&NAME=y*&count=9", "/x/y@", 9},
      {"Path=/first&path=/second&Name=a*&Count=4", "/first/a@", 4},
      {"Path=%2Fimg&Name=a%2A&Count=+12abc", "/img/a@", 12},
      {"Path=/a&Name=n*&Count=1", "/a/n@", 1},
      {"Path=/a&Name=n*&Count=1000000", "/a/n@", 1000000},
      {"Path=/a&Name=n*&Count=99999999999999999999", "/a/n@", 2147483647},
  });
}

// With the clock frozen at one second, as in the same second of every minute before, the answers
// still differ from request to request and cover the range.
TEST(Dicecast, ManyRequestsInOneSecondGiveManyDifferentNumbers) {
  if (!HaveFakeTime()) LISTORA_SKIP("libfaketime not found; the clock cannot be frozen");
  std::set<long> seen;
  constexpr int kRequests = 100;
  for (int i = 0; i < kRequests; ++i) {
    Result result = Request("GET", "Path=/a&Name=n*&Count=1000");
    const long n = MatchAnswer(result.output.substr(std::min(result.output.size(), kHeader.size())),
                               "/a/n@", 1000);
    ASSERT_GE(n, 0) << result.output;
    seen.insert(n);
  }
  // A clock-seeded draw gives one number here; 100 fair draws from 1001 give about 95.
  EXPECT_GT(seen.size(), 75u);
  EXPECT_LT(*seen.begin(), 250);
  EXPECT_GT(*seen.rbegin(), 750);
}

TEST(Dicecast, EscapesHostileRequestTextAndStaysWithinItsTexts) {
  ExpectAnswers({
      {"Path=<script>alert(1)</script>&Name=x*.gif&Count=4",
       "&lt;script&gt;alert(1)&lt;/script&gt;/x@.gif", 4},
      {"Path=%22onmouseover%3D%27x&Name=%3Cimg%3E*&Count=4",
       "&quot;onmouseover=&#39;x/&lt;img&gt;@", 4},
      {"Path=/a&b&Name=R%26D*&Count=4", "/a/R&amp;D@", 4},
      {"Path=/%E9t%E9&Name=\xFF\x80*&Count=4", "/\xE9t\xE9/\xFF\x80@", 4},
      {"Path=/a&Name=ab%00cd*&Count=4", "/a/ab", 4},
      {"Path=" + std::string(300, 'p') + "&Name=n*&Count=4", std::string(122, 'p') + "/n@", 4},
      // More than the console's 1023 characters once escaped: the answer is still whole.
      {"Path=" + Repeat("\"", 122) + "&Name=" + Repeat("\"*", 61) + "&Count=4",
       Repeat("&quot;", 122) + "/" + Repeat("&quot;@", 61), 4},
  });
}

// One FastCGI process answers refusals and draws in turn: each answer is the one a process of its
// own gives, and a refused request leaves nothing behind for the next.
TEST(Dicecast, OneFastCgiProcessAnswersEachRequestAsACgiProcessDoes) {
  testsupport::FastCgiProgram server(DICECAST_PATH, {}, "");
  const struct {
    std::map<std::string, std::string> variables;
    std::string body;  // '@' stands for the drawn number
    std::string status;
  } requests[] = {
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Path=/a&Name=n*&Count=3"}}, "/a/n@", ""},
      {{{"REQUEST_METHOD", "POST"}, {"QUERY_STRING", "Path=/a&Name=n*&Count=3"}},
       "This script should be referenced with a METHOD of GET\r\n",
       kMethodNotAllowed},
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Path=/b&Count=3"}},
       "No NAME information found\r\n",
       kBadRequest},
      {{{"REQUEST_METHOD", "GET"}}, "No QUERY_STRING query information to decode\r\n", kBadRequest},
      {{{"QUERY_STRING", "Path=/a&Name=n*&Count=3"}},
       "No REQUEST_METHOD environment variable found\r\n",
       kBadRequest},
      {{{"REQUEST_METHOD", "HEAD"}, {"QUERY_STRING", "Path=/a&Name=n*&Count=3"}}, "", ""},
      {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Path=/c&Name=<x>*&Count=9"}},
       "/c/&lt;x&gt;@",
       ""},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& request : requests) {
      const std::string answer = server.Answer(request.variables);
      const std::string head = request.status + kHeader;
      ASSERT_EQ(answer.substr(0, head.size()), head) << request.body;
      EXPECT_GE(MatchAnswer(answer.substr(head.size()), request.body, 9), 0)
          << request.body << " answered " << answer;
    }
  }
  EXPECT_TRUE(server.Running());
}

}  // namespace

namespace {

// Waits up to ten seconds for the server to keep `count` workers; returns them.
std::vector<int> WaitForWorkers(const testsupport::FastCgiProgram& server, std::size_t count) {
  std::vector<int> workers;
  for (int tries = 0; tries < 200; ++tries) {
    workers = server.Children();
    if (workers.size() == count) break;
    usleep(50 * 1000);
  }
  return workers;
}

bool ProcessExists(int pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// LISTORA_PROCESSES=3: three workers answer on the one socket, so a connection that holds one
// (or two) of them up leaves the others answering; a worker that ends is replaced, and the
// process the server started ends them all at SIGTERM.
TEST(DicecastFastCgi, WorkersAnswerBesideHeldConnectionsAndAreReplaced) {
  testsupport::FastCgiProgram server(DICECAST_PATH, {{"LISTORA_PROCESSES", "3"}}, "");
  const std::vector<int> workers = WaitForWorkers(server, 3);
  ASSERT_EQ(workers.size(), 3u) << server.ProcessErrors();
  const int held[] = {server.HoldConnection(), server.HoldConnection()};
  testsupport::RawRequest request;
  request.variables = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Path=/a&Name=n*&Count=3"}};
  for (int round = 0; round < 3; ++round) {
    const testsupport::RawAnswer answer = server.Exchange(request);
    EXPECT_TRUE(answer.ended && !answer.timedOut) << round;
    EXPECT_EQ(answer.output.rfind(kHeader + "/a/n", 0), 0u) << answer.output;
  }
  for (int fd : held) close(fd);

  ASSERT_EQ(kill(workers[1], SIGKILL), 0);
  std::vector<int> now;
  for (int tries = 0; tries < 200; ++tries) {
    now = WaitForWorkers(server, 3);
    if (std::find(now.begin(), now.end(), workers[1]) == now.end()) break;
    usleep(50 * 1000);
  }
  ASSERT_EQ(now.size(), 3u);
  EXPECT_EQ(std::count(now.begin(), now.end(), workers[1]), 0);
  EXPECT_NE(server.ProcessErrors().find("ended; another takes its place"), std::string::npos)
      << server.ProcessErrors();
  EXPECT_TRUE(server.Exchange(request).ended);

  ASSERT_EQ(kill(server.pid(), SIGTERM), 0);
  for (int tries = 0; tries < 200 && server.Running(); ++tries) usleep(50 * 1000);
  EXPECT_FALSE(server.Running());
  for (int worker : now) {
    for (int tries = 0; tries < 200 && ProcessExists(worker); ++tries) usleep(50 * 1000);
    EXPECT_FALSE(ProcessExists(worker)) << worker;
  }
}

// A count that is no count leaves one process answering, and says so.
TEST(DicecastFastCgi, AWrongProcessCountIsSaidAndOneProcessAnswers) {
  for (const char* count : {"0", "65", "two"}) {
    testsupport::FastCgiProgram server(DICECAST_PATH, {{"LISTORA_PROCESSES", count}}, "");
    testsupport::RawRequest request;
    request.variables = {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", "Path=/a&Name=n&Count=1"}};
    EXPECT_TRUE(server.Exchange(request).ended) << count;
    EXPECT_TRUE(server.Children().empty()) << count;
    EXPECT_NE(server.ProcessErrors().find(std::string("LISTORA_PROCESSES=") + count +
                                          " is not a number from 1 to 64"),
              std::string::npos)
        << server.ProcessErrors();
  }
}

}  // namespace
