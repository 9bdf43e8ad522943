// Pages in UTF-8 (CHARSET=UTF-8): the upper half of code page 437 as its characters, the lower
// half as without it, limits counted in bytes that never cut a character, and links that escape
// the bytes a UTF-8 page cannot hold.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cp437_chart.h"
#include "shared/escape/escape.h"

namespace escape {
namespace {

std::array<std::uint8_t, 256> IdentityMap() {
  std::array<std::uint8_t, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<std::uint8_t>(b);
  return map;
}

std::string Html(const std::string& text, std::uint16_t limit, const CharRules& rules) {
  std::string buffer(limit + 3u > 25u ? limit + 3u : 25u, '\xAA');
  return std::string(EncodeHtml(buffer.data(), limit, text, rules));
}

TEST(Utf8PageTest, EveryUpperByteIsItsCharacterWhateverCharMapAndHighBitSay) {
  std::array<std::uint8_t, 256> map = IdentityMap();
  const CharRules plain{map.data(), false, true};
  std::array<std::uint8_t, 256> mapped = IdentityMap();
  for (int b = 128; b < 256; ++b) mapped[b] = '+';  // what a box-drawing CHARMAP row does
  const CharRules mappedRules{mapped.data(), true, true};
  for (int i = 0; i < 128; ++i) {
    const auto byte = static_cast<std::uint8_t>(128 + i);
    EXPECT_EQ(EncodeHtmlChar(byte, plain), ChartCharacter(i)) << 128 + i;
    EXPECT_EQ(EncodeHtmlChar(byte, mappedRules), ChartCharacter(i)) << 128 + i;
  }
}

TEST(Utf8PageTest, LowerBytesAreEncodedAsWithoutUtf8) {
  std::array<std::uint8_t, 256> map = IdentityMap();
  map['a'] = 'b';
  map[1] = 233;  // a control byte the operator maps to an accented letter
  for (bool allowHighBit : {false, true}) {
    for (int b = 0; b < 128; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      EXPECT_STREQ(EncodeHtmlChar(byte, CharRules{map.data(), allowHighBit, true}),
                   EncodeHtmlChar(byte, CharRules{map.data(), allowHighBit, false}))
          << b;
    }
  }
  EXPECT_EQ(Html("a<\x01#\x07&", 255, CharRules{map.data(), false, true}),
            "b&lt;&eacute;&#35;&amp;");
}

TEST(Utf8PageTest, LimitsCountBytesAndNeverCutACharacter) {
  const std::array<std::uint8_t, 256> map = IdentityMap();
  const CharRules rules{map.data(), false, true};
  // Characters of one, two and three bytes and an entity, in every order a limit can meet them.
  const std::string text = "a\x82\xCD<\xCD\xCD\x82" "b\x82\x82\xCD" "c<\xCD";
  std::string longText;
  for (int i = 0; i < 12; ++i) longText += text;
  const std::string whole = Html(longText, 2000, rules);
  ASSERT_TRUE(IsUtf8(whole));
  for (std::uint16_t limit = 6; limit < 300; ++limit) {
    SCOPED_TRACE(limit);
    const std::string cut = Html(longText, limit, rules);
    EXPECT_TRUE(IsUtf8(cut));
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0);
    // Forms are written while fewer than limit - 5 bytes are; the last one whole.
    EXPECT_LE(cut.size(), limit + 2u);
    if (cut.size() < whole.size()) {
      EXPECT_GE(cut.size(), limit - 5u);
    }
  }
}

TEST(Utf8PageTest, LinksEscapeTheUpperBytes) {
  const std::array<std::uint8_t, 256> map = IdentityMap();
  char buffer[64];
  EXPECT_EQ(EncodeUrl(buffer, 60, "Caf\x82 #1.ZIP", CharRules{map.data(), false, true}),
            "Caf%82%20%231.ZIP");
  EXPECT_EQ(EncodeUrl(buffer, 60, "Caf\x82 #1.ZIP", CharRules{map.data(), true, false}),
            "Caf\x82%20%231.ZIP");
  EXPECT_STREQ(EncodeUrlText(buffer, 60, "\xFF\x80", CharRules{map.data(), false, true}),
               "%FF%80");
}

}  // namespace
}  // namespace escape

namespace escape {
namespace {

// Text longer than any variable's limit, NULs and all, byte by byte through the same forms.
TEST(WholeTextTest, EveryByteGetsItsFormWithoutALimit) {
  std::array<std::uint8_t, 256> map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<std::uint8_t>(b);
  std::string out = "kept ";
  AppendHtmlForms(out, std::string("<a>\0\x1b[1m\r\n\xc9\xcd", 12) + std::string(70000, '&'),
                  CharRules{map.data(), false, true});
  EXPECT_EQ(out.substr(0, 30), "kept &lt;a&gt;[1m\r\n\xe2\x95\x94\xe2\x95\x90&amp;");
  EXPECT_EQ(out.size(), 30 + 69999 * 5);
}

TEST(WholeTextTest, Utf8BecomesCodePage437WhereItCan) {
  EXPECT_EQ(Utf8ToCp437("M\xc3\x9cNCHEN \xe2\x95\x94\xe2\x95\x90 caf\xc3\xa9"),
            "M\x9aNCHEN \xc9\xcd caf\x82");
  EXPECT_EQ(Utf8ToCp437("\xe2\x82\xac 5 \xf0\x9f\x98\x80!"), "? 5 ?!");  // no euro, no emoji
  EXPECT_EQ(Utf8ToCp437("plain"), "plain");
}

}  // namespace
}  // namespace escape
