// The escapes of request text echoed into a page: each form of each place, the cut that writes
// only whole forms, and seeded random texts against a plain model of every escape.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "shared/escape/escape.h"

namespace escape {
namespace {

using Encoder = char* (*)(char*, std::size_t, const char*);

// Each case runs one encoder into a buffer of the given size and compares the whole result, so the
// table fixes both the escapes and the cut. The NUL counts towards the size: "&" fits into 6 bytes
// as five characters and a NUL, while "ab&" in 7 would need 8 and stops at "ab".
TEST(EchoEscapes, EachPlaceEscapesItsOwnCharactersAndCutsOnlyBetweenForms) {
  struct Case {
    Encoder encode;
    std::string text;
    std::size_t size;
    std::string out;
  } cases[] = {
      {EncodeMarkupText, "/img/logo3.gif", 64, "/img/logo3.gif"},
      {EncodeMarkupText, "<script>alert('x')</script>", 128,
       "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {EncodeMarkupText, "a&b\"c", 64, "a&amp;b&quot;c"},
      {EncodeMarkupText, "\xE9\x80\xFF%00+#", 64, "\xE9\x80\xFF%00+#"},
      {EncodeMarkupText, "&", 6, "&amp;"},
      {EncodeMarkupText, "ab&", 7, "ab"},
      {EncodeMarkupText, "abc", 3, "ab"},
      {EncodeMarkupText, "abc", 1, ""},
      // In a double-quoted attribute an apostrophe is harmless and stays as it is.
      {EncodeAttributeText, "a&b\"c", 12, "a&amp;b"},
      {EncodeAttributeText, "<'>", 12, "&lt;'&gt;"},
      {EncodeAttributeText, "\"x\"", 7, "&quot;"},
      {EncodeQueryText, "Ab9 -&", 12, "Ab9%20%2D"},
      {EncodeQueryText, "\xff", 12, "%FF"},
      {EncodeQueryText, "a b", 4, "a"},
  };
  for (const Case& c : cases) {
    // The filler shows that the encoder itself writes the NUL: with size 1 the expected empty
    // string holds only if the '#' was overwritten.
    std::vector<char> out(c.size, '#');
    EXPECT_EQ(c.encode(out.data(), out.size(), c.text.c_str()), out.data());
    EXPECT_EQ(std::string(out.data()), c.out) << c.text << " in " << c.size << " bytes";
  }
  // Size 0 stays out of the table because the loop reads its result back as a C string, which an
  // empty buffer cannot hold.
  char untouched = '#';
  EncodeMarkupText(&untouched, 0, "abc");
  EXPECT_EQ(untouched, '#') << "nothing, not even the NUL, fits into no bytes";
}

// ---- The model ------------------------------------------------------------------------------

std::string MarkupModel(char c) {
  static const std::map<char, std::string> kEntities = {
      {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
  auto entity = kEntities.find(c);
  return entity != kEntities.end() ? entity->second : std::string(1, c);
}
std::string AttributeModel(char c) { return c == '\'' ? "'" : MarkupModel(c); }
std::string QueryModel(char c) {
  // The casts keep negative char values out of isalnum, and the bound of 128 leaves only ASCII
  // letters and digits bare, whatever the locale calls a letter.
  if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 128) {
    return std::string(1, c);
  }
  // Room for the percent sign, two hex digits and the NUL.
  char form[4];
  std::snprintf(form, sizeof form, "%%%02X", static_cast<unsigned char>(c));
  return form;
}

// Needs a size of at least 1, since size - 1 would wrap around at 0.
std::string Model(const std::string& text, std::size_t size, std::string (*formOf)(char)) {
  std::string out;
  for (char c : text) {
    const std::string form = formOf(c);
    // Ends at the first form that does not fit, even if a later, shorter one would: a&b"c as an
    // attribute in 12 bytes stops after seven characters, because &quot; would make 13, and the c
    // is not tried.
    if (out.size() + form.size() > size - 1) break;
    out += form;
  }
  return out;
}

std::uint64_t TestSeed() {
  const char* fixed = std::getenv("LISTORA_TEST_SEED");
  std::uint64_t seed =
      fixed != nullptr ? std::strtoull(fixed, nullptr, 10) : std::random_device{}();
  std::cout << "escape seed: " << seed << " (repeat with LISTORA_TEST_SEED)\n";
  return seed;
}

// Buffers of exactly their own size, so that a write past one stops the sanitizer build.
TEST(EchoEscapes, RandomTextsEscapeLikeTheModelWithinTheirBuffers) {
  const std::uint64_t seed = TestSeed();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  // Gives 0 to bound - 1, so bound must not be 0.
  auto below = [&rng](std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng);
  };
  const struct {
    Encoder encode;
    std::string (*model)(char);
  } places[] = {{EncodeMarkupText, MarkupModel},
                {EncodeAttributeText, AttributeModel},
                {EncodeQueryText, QueryModel}};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (std::size_t length = below(200); text.size() < length;) {
      // About a third of the draws come from the five markup characters. The rest are 1 to 255,
      // never NUL, which would end the encoder's C string while the model reads on.
      text += below(3) == 0 ? "&<>\"'"[below(5)] : static_cast<char>(1 + below(255));
    }
    for (const auto& place : places) {
      // Runs from 1, room for the NUL alone, to one byte more than kMaxEchoForm per character plus
      // a NUL; an empty text still gets 1 or 2.
      const std::size_t size = 1 + below(text.size() * kMaxEchoForm + 2);
      auto buffer = std::make_unique<char[]>(size);
      place.encode(buffer.get(), size, text.c_str());
      ASSERT_EQ(std::string(buffer.get()), Model(text, size, place.model)) << text;
    }
  }
}

}  // namespace
}  // namespace escape
