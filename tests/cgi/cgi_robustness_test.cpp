// Seeded random requests against a plain std::string model of the decoding. Every table field must
// stay terminated within its 128 bytes, and the texts the operations work on are heap copies of
// exactly their own size, so a read or write past them stops the sanitizer build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "shared/cgi/cgi.h"

namespace cgi {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Without the variable each test that calls this draws a seed of its own; with it both start from
// the same number. A value without leading digits reads as 0, which works as a seed too.
std::uint64_t TestSeed() {
  const char* fixed = std::getenv("LISTORA_TEST_SEED");
  std::uint64_t seed =
      fixed != nullptr ? std::strtoull(fixed, nullptr, 10) : std::random_device{}();
  std::cout << "cgi robustness seed: " << seed << " (repeat with LISTORA_TEST_SEED)\n";
  return seed;
}

// ---- The model ------------------------------------------------------------------------------

int ModelDigit(unsigned char c) { return c < 65 ? c - 48 : (c & 0xDF) - 55; }

// Works in one pass: a decoded byte is appended and not looked at again, so "%2525" gives "%25". A
// NUL ends the result, whether it stands in the text or comes out of an escape.
std::string ModelUnescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size() && text[i] != '\0';) {
    if (text[i] == '%' && i + 2 < text.size()) {
      // Any two characters count as digits, and the mask keeps the low byte of the sum, even of a
      // negative one. "%zz" is 16 * 35 + 35 = 595, which leaves 83, an 'S'; "%G0" is 16 * 16 + 0 =
      // 256, which leaves 0 and ends the text.
      int value = (16 * ModelDigit(text[i + 1]) + ModelDigit(text[i + 2])) & 0xFF;
      if (value == 0) break;
      out += static_cast<char>(value);
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The order of the steps decides the result: split at '&', cut, turn '+' into a space, unescape,
// and only then split at '='. So an escaped '&' or '+' stays in the text, while an escaped '=' can
// split it: "a%3Db=c" gives "a" and "b=c".
Pairs ModelDecode(const std::string& query) {
  Pairs pairs;
  std::size_t pos = 0;
  // A '&' at the very end opens no further pair, since pos then equals the size: "a=1&" is one
  // pair, but "a&&b" is three, the middle one empty.
  while (pos < query.size() && pairs.size() < static_cast<std::size_t>(kMaxPairs)) {
    std::size_t amp = query.find('&', pos);
    std::string raw = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    pos = amp == std::string::npos ? query.size() : amp + 1;
    // Leaves one byte of the field for the NUL. The limit covers name, '=' and value together, so
    // the cut can drop the '=' or halve an escape.
    raw.resize(std::min(raw.size(), kFieldSize - 1));
    for (char& c : raw) {
      if (c == '+') c = ' ';
    }
    std::string decoded = ModelUnescape(raw);
    std::size_t eq = decoded.find('=');
    if (eq == std::string::npos) {
      pairs.emplace_back(decoded, "");
    } else {
      pairs.emplace_back(decoded.substr(0, eq), decoded.substr(eq + 1));
    }
  }
  return pairs;
}

// ---- Random texts ---------------------------------------------------------------------------

class TextSource {
 public:
  explicit TextSource(std::uint64_t seed) : rng_(seed) {}

  // The bound must be at least 1: with 0 the subtraction wraps round to the largest size.
  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng_);
  }

  // Bytes 1 to 255 (a C string holds no 0; '%00' brings it in), rich in the characters that
  // steer the decoding, in runs from none to a thousand characters.
  std::string Text(std::size_t maxLength) {
    static const char* const kPieces[] = {"%",   "%00", "&",   "=",   "+", "%3D",
                                          "%26", "%2B", "%4a", "%G0", "%z"};
    // Three draws in four ignore maxLength and give 0 to 39, so a text asked for with 8 can come
    // out longer. The last piece appended can also run two characters past the drawn length.
    std::size_t length = Below(4) == 0 ? Below(maxLength + 1) : Below(40);
    std::string text;
    while (text.size() < length) {
      switch (Below(4)) {
        case 0:
          text += kPieces[Below(std::size(kPieces))];
          break;
        case 1:
          text += static_cast<char>(1 + Below(255));
          break;
        default:
          text += static_cast<char>('a' + Below(26));
      }
    }
    return text;
  }

  // A query of up to 10 000 pairs whose names and values run to 1000 characters.
  std::string Query() {
    std::size_t pairCount = Below(8) == 0 ? Below(10001) : Below(12);
    std::string query;
    for (std::size_t i = 0; i < pairCount; ++i) {
      if (i > 0) query += '&';
      // With thousands of pairs the bound of 1000 would let the query grow to megabytes.
      query += Text(pairCount > 200 ? 8 : 1000);
      if (Below(3) != 0) query += "=" + Text(pairCount > 200 ? 8 : 1000);
    }
    if (Below(10) == 0) query += '%';
    return query;
  }

 private:
  std::mt19937_64 rng_;
};

std::unique_ptr<char[]> ExactCopy(const std::string& text) {
  auto copy = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  return copy;
}

// ASSERT_* needs a void function, so a missing NUL is reported with EXPECT_NE and an empty string
// returned, without reading on past the field.
std::string FieldText(const char (&field)[kFieldSize]) {
  const void* end = std::memchr(field, '\0', kFieldSize);
  EXPECT_NE(end, nullptr) << "field not terminated within its 128 bytes";
  return end != nullptr ? std::string(field) : std::string();
}

// ---- The tests ------------------------------------------------------------------------------

TEST(CgiRobustness, RandomRequestsDecodeLikeTheModelWithinTheLimits) {
  std::uint64_t seed = TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  TextSource source(seed);
  ::setenv("REQUEST_METHOD", "GET", 1);
  // One table serves all rounds, so each request is decoded over what the last one left behind.
  auto table = std::make_unique<QueryPairs>();
  for (int round = 0; round < 1000; ++round) {
    std::string query = source.Query();
    ::setenv("QUERY_STRING", query.c_str(), 1);
    ASSERT_EQ(ReadCgiRequest(*table, platform::GetEnvironment), kRequestRead);
    // Must come before the loop, which trusts count as an index into the pairs.
    ASSERT_LE(table->count, kMaxPairs);
    Pairs decoded;
    for (int i = 0; i < table->count; ++i) {
      decoded.emplace_back(FieldText(table->pairs[i].name), FieldText(table->pairs[i].value));
    }
    ASSERT_EQ(decoded, ModelDecode(query)) << "query of " << query.size() << " bytes";
    ASSERT_STREQ(std::getenv("QUERY_STRING"), query.c_str()) << "the environment was changed";
  }
  ::unsetenv("REQUEST_METHOD");
  ::unsetenv("QUERY_STRING");
}

TEST(CgiRobustness, TextOperationsStayInsideTheirTexts) {
  std::uint64_t seed = TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  TextSource source(seed);
  for (int round = 0; round < 20000; ++round) {
    std::string text = source.Text(1000);

    auto unescaped = ExactCopy(text);
    UnescapeUrl(unescaped.get());
    ASSERT_EQ(std::string(unescaped.get()), ModelUnescape(text));

    // Ranges from 1, room for the NUL alone, to one byte more than the whole text and its NUL
    // need.
    std::size_t targetSize = 1 + source.Below(text.size() + 2);
    auto target = std::make_unique<char[]>(targetSize);
    auto rest = ExactCopy(text);
    SplitWord(target.get(), targetSize, rest.get(), '=');
    // Without a '=' eq is npos, the minimum is then targetSize - 1, and substr stops at the end of
    // the text by itself.
    std::size_t eq = text.find('=');
    ASSERT_EQ(std::string(target.get()), text.substr(0, std::min(eq, targetSize - 1)));
    ASSERT_EQ(std::string(rest.get()), eq == std::string::npos ? "" : text.substr(eq + 1));
  }
}

}  // namespace
}  // namespace cgi
