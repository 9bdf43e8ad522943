// Bad input through one resident search process: the search fuzz target's corpus, the hostile
// request table, requests and bodies of any size and clients that hang up, all sent to the same
// FastCGI process. It neither ends nor stops answering; every answer is one complete page, a
// refusal, or nothing; and after each, an ordinary request answers byte for byte as it did first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "fastcgi_program.h"
#include "hostile_requests.h"
#include "search_base.h"

namespace {

using testsupport::RawAnswer;
using testsupport::RawRequest;

constexpr char kDocStart[] = "<!DOCTYPE";
constexpr char kDocEnd[] = "<!-- End of document -->\r\n";
constexpr const char* kRefusals[] = {
    "No REQUEST_METHOD environment variable found\r\n",
    "This script should be referenced with a METHOD of GET\r\n",
    "No QUERY_STRING query information to decode\r\n",
};
constexpr char kOrdinaryQuery[] = "SearchStr=zip";

std::string SampleConfig() {
  return std::string("INCLUDE=") + SAMPLE_CONFIG + "\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n";
}

RawRequest Get(const std::string& query) {
  return {{{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", query}}, "", RawRequest::HangUp::kNever};
}

// A fuzz input: the request line "METHOD QUERY" ("-": no method; no space: no query), then
// optionally a zero byte and the body, offered with its CONTENT_LENGTH.
RawRequest CorpusRequest(const std::string& input) {
  RawRequest request;
  const std::string line = input.substr(0, input.find('\0'));
  if (line.size() < input.size()) {
    request.body = input.substr(line.size() + 1);
    request.variables["CONTENT_LENGTH"] = std::to_string(request.body.size());
  }
  const std::size_t space = line.find(' ');
  if (line.substr(0, space) != "-") request.variables["REQUEST_METHOD"] = line.substr(0, space);
  if (space != std::string::npos) request.variables["QUERY_STRING"] = line.substr(space + 1);
  return request;
}

std::vector<RawRequest> CorpusRequests() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(SEARCH_CORPUS)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<RawRequest> requests;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    requests.push_back(CorpusRequest(std::string(std::istreambuf_iterator<char>(in), {})));
  }
  return requests;
}

// One whole answer: the header, then a refusal or a page from its document start to its end;
// for a HEAD request the header alone.
bool IsWholeAnswer(const std::string& withStatus, bool head) {
  const std::string answer = searchtest::WithoutStatus(withStatus);
  if (answer.rfind(searchtest::kSampleHeader, 0) != 0) return false;
  const std::string body = answer.substr(sizeof searchtest::kSampleHeader - 1);
  if (head) return body.empty();
  if (std::find(std::begin(kRefusals), std::end(kRefusals), body) != std::end(kRefusals)) {
    return true;
  }
  return body.rfind(kDocStart, 0) == 0 && body.size() >= sizeof kDocEnd &&
         body.compare(body.size() - (sizeof kDocEnd - 1), std::string::npos, kDocEnd) == 0;
}

class ResidentHostileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(searchtest::SearchBase()));
    ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
    server_ = std::make_unique<testsupport::FastCgiProgram>(SORVIND_PROGRAM,
                                                            site_.Environment(), site_.root());
    // Through cgi-fcgi first, so that the tests' own client is measured against it.
    ordinary_ = searchtest::WithoutMinute(server_->Get(kOrdinaryQuery));
    ASSERT_TRUE(IsWholeAnswer(ordinary_, false)) << ordinary_;
  }

  // Sends the request; its answer must be whole, or none where `whole` is false (a client that
  // hangs up); the ordinary request after it must answer as it did first. Returns the answer.
  std::string Check(const RawRequest& request, const std::string& label, bool whole = true) {
    const RawAnswer answer = server_->Exchange(request);
    EXPECT_FALSE(answer.timedOut) << label;
    if (whole) {
      EXPECT_TRUE(answer.ended) << label;
      const auto method = request.variables.find("REQUEST_METHOD");
      const bool head = method != request.variables.end() &&
                        (method->second == "HEAD" || method->second == "head");
      EXPECT_TRUE(IsWholeAnswer(answer.output, head))
          << label << "\n" << answer.output.substr(0, 500);
    }
    const RawAnswer next = server_->Exchange(Get(kOrdinaryQuery));
    EXPECT_FALSE(next.timedOut) << "after " << label;
    EXPECT_EQ(searchtest::WithoutMinute(next.output), ordinary_) << "after " << label;
    EXPECT_TRUE(server_->Running()) << "after " << label;
    return answer.output;
  }

  testsupport::BbsSite site_{SampleConfig()};
  std::unique_ptr<testsupport::FastCgiProgram> server_;
  std::string ordinary_;
};

TEST_F(ResidentHostileTest, FuzzCorpusAndHostileTableThroughOneProcess) {
  const std::vector<RawRequest> corpus = CorpusRequests();
  ASSERT_FALSE(corpus.empty());
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    (void)Check(corpus[i], "corpus " + std::to_string(i));
  }

  std::vector<std::string> queries = searchtest::MarkupQueries();
  for (const std::string& query : searchtest::ExtremeQueries()) queries.push_back(query);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const std::string& query : searchtest::RandomQueries(random)) queries.push_back(query);
  for (const std::string& query : queries) {
    const std::string answer = Check(Get(query), query.substr(0, 80));
    EXPECT_EQ(answer.find("<zq"), std::string::npos) << query;
  }
}

// Sizes beyond anything a browser sends, bodies the program never reads (it answers GET only),
// and clients that hang up while sending the request or reading the answer.
TEST_F(ResidentHostileTest, AnySizeAndHangUpsCostOnlyTheirOwnAnswer) {
  using HangUp = RawRequest::HangUp;
  const std::string hugeQuery = "SearchStr=zip+" + std::string(4 << 20, 'a');
  const std::string smallBody(4000, 'b');
  const std::string hugeBody(4 << 20, 'b');  // far beyond what the socket holds
  auto withBody = [](const char* method, const std::string& body, HangUp hangUp) {
    return RawRequest{{{"REQUEST_METHOD", method},
                       {"QUERY_STRING", "SearchStr=game"},
                       {"CONTENT_LENGTH", std::to_string(body.size())}},
                      body, hangUp};
  };
  RawRequest hugeName = Get("SearchStr=zip");
  hugeName.variables[std::string(1 << 20, 'N')] = std::string(1 << 20, 'v');
  const struct {
    const char* label;
    RawRequest request;
    bool whole;
  } cases[] = {
      {"a query of 4 MB", Get(hugeQuery), true},
      {"a variable of 1 MB named 1 MB", hugeName, true},
      {"a small POST body", withBody("POST", smallBody, HangUp::kNever), true},
      {"a POST body of 4 MB", withBody("POST", hugeBody, HangUp::kNever), true},
      {"a small body on a GET", withBody("GET", smallBody, HangUp::kNever), true},
      {"a body of 4 MB on a GET", withBody("GET", hugeBody, HangUp::kNever), true},
      {"a hang-up in the variables", [&] {
         RawRequest request = Get(hugeQuery);
         request.hangUp = HangUp::kInVariables;
         return request;
       }(), false},
      {"a hang-up in a GET's body", withBody("GET", hugeBody, HangUp::kInBody), false},
      {"a hang-up in a POST's body", withBody("POST", hugeBody, HangUp::kInBody), false},
      {"a hang-up in the answer", [&] {
         RawRequest request = Get("SearchStr=game");
         request.hangUp = HangUp::kAfterFirstBytes;
         return request;
       }(), false},
  };
  for (const auto& c : cases) (void)Check(c.request, c.label, c.whole);
}

}  // namespace
