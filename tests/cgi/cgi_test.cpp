#include "shared/cgi/cgi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace cgi {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Reads each field up to its NUL, so bytes that a field holds after it do not show in the
// comparison.
Pairs Decode(const std::string& query) {
  QueryPairs table{};
  DecodeQueryString(table, query.c_str());
  Pairs result;
  for (int i = 0; i < table.count; ++i) {
    result.emplace_back(table.pairs[i].name, table.pairs[i].value);
  }
  return result;
}

// The cases depend on the order of the steps. In "x%26y" the '&' appears only after the query was
// split, so it stays in the value; in "a%3Db=c" the '=' appears before the pair is split, so the
// name is just "a". Incomplete escapes such as "50%" and "5%4" stay as text.
TEST(DecodeQueryString, DecodesWholePairBeforeSplittingIt) {
  struct Case {
    std::string query;
    Pairs pairs;
  } cases[] = {
      {"Action=Search&SearchStr=foo+bar", {{"Action", "Search"}, {"SearchStr", "foo bar"}}},
      {"SearchStr=a%2Bb", {{"SearchStr", "a+b"}}},
      {"SearchStr=x%26y&Path=z", {{"SearchStr", "x&y"}, {"Path", "z"}}},
      {"a%3Db=c", {{"a", "b=c"}}},
      {"k=v=w", {{"k", "v=w"}}},
      {"flag", {{"flag", ""}}},
      {"=v", {{"", "v"}}},
      {"a&&b", {{"a", ""}, {"", ""}, {"b", ""}}},
      {"a=1&", {{"a", "1"}}},
      {"&", {{"", ""}}},
      {"", {}},
      {"n=%4a%4A%e9", {{"n", "JJ\xE9"}}},
      {"n=%zz", {{"n", "S"}}},
      {"n=50%&m=5%4", {{"n", "50%"}, {"m", "5%4"}}},
      // A decoded byte 0 ends the pair's text: an '=' after it no longer splits.
      {"n=ab%00cd&m=1", {{"n", "ab"}, {"m", "1"}}},
      {"n%00=v", {{"n", ""}}},
      {"n=%G0x", {{"n", ""}}},
      {"n=\xE9\xFF+\x01", {{"n", "\xE9\xFF \x01"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.query), c.pairs) << "query: " << c.query;
}

// A pair keeps 127 raw characters, name and '=' included: "n=" takes 2 and leaves 125 for the
// value. With 124 letters the '%' is the 127th character and its "41" is lost. In the 300-letter
// name the '=' lies beyond the cut, so the value is empty.
TEST(DecodeQueryString, CutsRawPairToItsFieldAndGoesOnWithTheNext) {
  std::string x(200, 'x');
  EXPECT_EQ(Decode("n=" + x + "&m=1"), (Pairs{{"n", std::string(125, 'x')}, {"m", "1"}}));
  // The cut comes before decoding, so an escape cut in half stays as it is.
  EXPECT_EQ(Decode("n=" + std::string(124, 'x') + "%41"),
            (Pairs{{"n", std::string(124, 'x') + "%"}}));
  std::string longName(300, 'N');
  EXPECT_EQ(Decode(longName + "=v"), (Pairs{{std::string(127, 'N'), ""}}));
}

// The names count from p0, so p99 is the hundredth pair and the last one kept.
TEST(DecodeQueryString, KeepsTheFirstHundredPairs) {
  std::string query;
  for (int i = 0; i < 150; ++i) query += "p" + std::to_string(i) + "=" + std::to_string(i) + "&";
  QueryPairs table{};
  DecodeQueryString(table, query.c_str());
  ASSERT_EQ(table.count, kMaxPairs);
  EXPECT_STREQ(FindQueryValue(table, "p99"), "99");
  EXPECT_EQ(FindQueryValue(table, "p100"), nullptr);
}

// An empty value is found as "", while a missing name gives nullptr. Names must match in full:
// "search" does not find "searchstr".
TEST(FindQueryValue, IgnoresCaseOfNamesAndTakesTheFirstPair) {
  QueryPairs table{};
  DecodeQueryString(table, "searchstr=abc&SearchStr=def&Path=");
  EXPECT_STREQ(FindQueryValue(table, "SearchStr"), "abc");
  EXPECT_STREQ(FindQueryValue(table, "SEARCHSTR"), "abc");
  EXPECT_STREQ(FindQueryValue(table, "path"), "");
  EXPECT_EQ(FindQueryValue(table, "search"), nullptr);

  // Looking up "" must fail here although the unused entries of a zeroed table have empty names:
  // only entries below count take part.
  QueryPairs empty{};
  DecodeQueryString(empty, "");
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(FindQueryValue(empty, ""), nullptr);
  EXPECT_EQ(FindQueryValue(empty, "Path"), nullptr);
}

TEST(ReadCgiRequest, ChecksMethodThenQueryString) {
  struct Case {
    const char* method;  // nullptr: not set
    const char* query;
    int code;
    const char* message;
  } cases[] = {
      {nullptr, "a=1", kNoRequestMethod, "No REQUEST_METHOD environment variable found\r\n"},
      {"POST", "a=1", kNotMethodGet, "This script should be referenced with a METHOD of GET\r\n"},
      {"", "a=1", kNotMethodGet, "This script should be referenced with a METHOD of GET\r\n"},
      {"GETX", nullptr, kNotMethodGet, "This script should be referenced with a METHOD of GET\r\n"},
      {"GET", nullptr, kNoQueryString, "No QUERY_STRING query information to decode\r\n"},
      {"get", "a=1", kRequestRead, ""},
      {"GeT", "", kRequestRead, ""},
      {"HEAD", "a=1", kRequestRead, ""},
      {"head", "a=1", kRequestRead, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method != nullptr ? c.method : "(unset)");
    if (c.method != nullptr) {
      ::setenv("REQUEST_METHOD", c.method, 1);
    } else {
      ::unsetenv("REQUEST_METHOD");
    }
    if (c.query != nullptr) {
      ::setenv("QUERY_STRING", c.query, 1);
    } else {
      ::unsetenv("QUERY_STRING");
    }
    QueryPairs table{};
    DecodeQueryString(table, "stale=1");
    EXPECT_EQ(ReadCgiRequest(table, platform::GetEnvironment), c.code);
    EXPECT_STREQ(RequestFailureMessage(c.code), c.message);
    EXPECT_EQ(FindQueryValue(table, "stale"), nullptr);
    if (c.code == kRequestRead) {
      EXPECT_STREQ(FindQueryValue(table, "A"), *c.query != '\0' ? "1" : nullptr);
    }
  }
  ::unsetenv("REQUEST_METHOD");
  ::unsetenv("QUERY_STRING");
}

TEST(ResponseHeader, StatusLinesGoInFrontOfTheHeaderThatAnOrdinaryAnswerKeeps) {
  const struct {
    ResponseHead head;
    const char* bytes;
  } cases[] = {
      {{}, "Content-type: text/html\r\nPragma: no-cache\r\n\r\n"},
      {{.utf8 = true}, "Content-type: text/html; charset=utf-8\r\nPragma: no-cache\r\n\r\n"},
      {{.status = kStatusBadRequest},
       "Status: 400 Bad Request\r\nContent-type: text/html\r\nPragma: no-cache\r\n\r\n"},
      {{.status = kStatusNotFound, .utf8 = true},
       "Status: 404 Not Found\r\nContent-type: text/html; charset=utf-8\r\nPragma: "
       "no-cache\r\n\r\n"},
      {{.status = kStatusMethodNotAllowed},
       "Status: 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-type: text/html\r\n"
       "Pragma: no-cache\r\n\r\n"},
      {{.status = kStatusServerError},
       "Status: 500 Internal Server Error\r\nContent-type: text/html\r\nPragma: no-cache\r\n\r\n"},
      // Only an HTML page names the site's charset; JSON is UTF-8 by definition.
      {{.contentType = "application/x-suggestions+json", .utf8 = true},
       "Content-type: application/x-suggestions+json\r\nPragma: no-cache\r\n\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResponseHeader(c.head), c.bytes) << c.bytes;
  EXPECT_EQ(RequestFailureStatus(kNotMethodGet), kStatusMethodNotAllowed);
  EXPECT_EQ(RequestFailureStatus(kNoQueryString), kStatusBadRequest);
  EXPECT_EQ(RequestFailureStatus(kNoRequestMethod), kStatusBadRequest);
}

TEST(SplitWord, MovesWordToTargetAndShiftsTheRest) {
  struct Case {
    std::string source;
    std::size_t targetSize;
    std::string target, rest;
  } cases[] = {
      {"name=value", 128, "name", "value"},
      {"a=b=c", 128, "a", "b=c"},
      {"=x", 128, "", "x"},
      {"novalue", 128, "novalue", ""},
      {"x=", 128, "x", ""},
      {"", 128, "", ""},
      {"abcdef=g", 4, "abc", "g"},  // cut to the target, the whole word still taken
      {"abc", 1, "", ""},
  };
  for (const Case& c : cases) {
    std::string source = c.source;
    // The filling is not NUL, so a target left without its terminator does not pass for a correct
    // result.
    std::vector<char> target(c.targetSize, '#');
    SplitWord(target.data(), target.size(), source.data(), '=');
    EXPECT_EQ(std::string(target.data()), c.target) << c.source;
    // The string's own size does not follow the shift, so the rest is read through c_str() up to
    // the new NUL.
    EXPECT_EQ(std::string(source.c_str()), c.rest) << c.source;
  }
}

// UnescapeUrl leaves '+' alone; that is PlusToSpace's work. In "%%41" the first '%' takes "%4" as
// its digits: 16 * -11 + 4 = -172, whose low byte is 84, a 'T', and the '1' remains.
TEST(UrlText, PlusToSpaceAndUnescape) {
  std::string plus = "a+b++";
  PlusToSpace(plus.data());
  EXPECT_EQ(plus, "a b  ");

  struct Case {
    std::string in, out;
  } cases[] = {
      {"%4a%4A", "JJ"}, {"a+b%20c", "a+b c"},   {"100%", "100%"},
      {"1%4", "1%4"},   {"%%41", "T1"},         {"%%", "%%"},
      {"a%00b", "a"},   {"%ff%E9", "\xFF\xE9"}, {"%2525", "%25"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    UnescapeUrl(text.data());
    EXPECT_EQ(std::string(text.c_str()), c.out) << c.in;
  }
}

// Characters below 'A' count as their code minus 48, the others as their code with bit 0x20
// cleared minus 55; the result is the low byte of 16 * first + second. For '\xE9' that is 201 - 55
// = 146, and 16 * 146 + 146 = 2482 leaves 178, whether or not char is signed.
TEST(HexPairValue, FollowsTheDigitRuleForAnyCharacter) {
  struct Case {
    char c1, c2;
    unsigned value;
  } cases[] = {
      {'4', 'a', 0x4A}, {'4', 'A', 0x4A}, {'0', '0', 0}, {'f', 'F', 255}, {'9', '9', 0x99},
      {'z', 'z', 83},   {'%', '4', 84},   {'G', '0', 0}, {' ', '1', 1},   {'\xE9', '\xE9', 178},
  };
  for (const Case& c : cases) EXPECT_EQ(HexPairValue(c.c1, c.c2), c.value) << c.c1 << c.c2;
}

}  // namespace
}  // namespace cgi
