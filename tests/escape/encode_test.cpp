// The HTML and URL encoders: class table, entities, the high-bit rule, CharMap and the limit.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "shared/escape/escape.h"

namespace escape {
namespace {

class EncodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int b = 0; b < 256; ++b) charMap[b] = static_cast<std::uint8_t>(b);
  }
  CharRules Rules() const { return CharRules{charMap.data(), allowHighBit}; }
  std::string Html(const std::string& text, std::uint16_t limit = 255) {
    std::string buffer(limit + 3u > 25u ? limit + 3u : 25u, '\xAA');
    EncodeHtmlText(buffer.data(), limit, text.c_str(), Rules());
    return buffer.c_str();
  }
  std::string Url(const std::string& text, std::uint16_t limit = 255) {
    std::string buffer(limit, '\xAA');
    EncodeUrlText(buffer.data(), limit, text.c_str());
    return buffer.c_str();
  }
  const char* HtmlChar(int byte) {
    return EncodeHtmlChar(static_cast<std::uint8_t>(byte), Rules());
  }
  // EncodeHtmlChar under the rules of the moment, for ByteByByte.
  auto HtmlForm() {
    return [rules = Rules()](std::uint8_t byte) { return EncodeHtmlChar(byte, rules); };
  }

  std::array<std::uint8_t, 256> charMap{};  // the operator's CharMap, identity to start with
  bool allowHighBit = false;                // CHARALLOWHIBIT
};

TEST_F(EncodeTest, ClassTableGivesEachByteItsTreatment) {
  allowHighBit = true;
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string form = HtmlChar(b);
    bool dropped = b <= 8 || b == 11 || b == 12 || (b >= 14 && b <= 31) || (b >= 127 && b <= 159);
    bool markup = b == '"' || b == '&' || b == '<' || b == '>' || b == '#';
    if (dropped) {
      EXPECT_EQ(form, "");
    } else if (b >= 160) {
      EXPECT_EQ(form.front(), '&');
      EXPECT_EQ(form.back(), ';');
      EXPECT_LE(form.size(), static_cast<std::size_t>(kMaxEntityLength));
    } else if (!markup) {
      EXPECT_EQ(form, std::string(1, static_cast<char>(b)));
    }
  }
  EXPECT_STREQ(HtmlChar('"'), "&quot;");
  EXPECT_STREQ(HtmlChar('&'), "&amp;");
  EXPECT_STREQ(HtmlChar('<'), "&lt;");
  EXPECT_STREQ(HtmlChar('>'), "&gt;");
  EXPECT_STREQ(HtmlChar('#'), "&#35;");
}

TEST_F(EncodeTest, NamedEntitiesFollowLatin1CodeOrder) {
  allowHighBit = true;
  const std::pair<int, const char*> samples[] = {
      {160, "&nbsp;"},   {161, "&iexcl;"},  {162, "&cent;"},   {169, "&copy;"},   {173, "&shy;"},
      {183, "&middot;"}, {188, "&frac14;"}, {191, "&iquest;"}, {192, "&Agrave;"}, {198, "&AElig;"},
      {208, "&ETH;"},    {215, "&times;"},  {222, "&THORN;"},  {223, "&szlig;"},  {233, "&eacute;"},
      {240, "&eth;"},    {247, "&divide;"}, {254, "&thorn;"},  {255, "&yuml;"}};
  for (const auto& [byte, entity] : samples) {
    EXPECT_STREQ(HtmlChar(byte), entity) << byte;
  }
}

TEST_F(EncodeTest, HtmlTextCases) {
  EXPECT_EQ(Html("A<B & \"C\""), "A&lt;B &amp; &quot;C&quot;");
  EXPECT_EQ(Html("#1"), "&#35;1");
  EXPECT_EQ(Html("tab\tcr\rlf\n"), "tab\tcr\rlf\n");
  EXPECT_EQ(Html("a\x7f\x96z"), "az");
  EXPECT_EQ(Html(""), "No description available");
  EXPECT_EQ(Html("\x01\x7f"), "No description available");
  EXPECT_EQ(Html("caf\xe9"), "caf");
  allowHighBit = true;
  EXPECT_EQ(Html("caf\xe9"), "caf&eacute;");
}

TEST_F(EncodeTest, CharMapIsAppliedAfterTheHighBitRule) {
  charMap['e'] = 233;
  charMap[0x82] = 'e';
  EXPECT_EQ(Html("e\x82"), "&eacute;");
  allowHighBit = true;
  EXPECT_EQ(Html("e\x82"), "&eacute;e");
  charMap['x'] = 0;
  EXPECT_EQ(Html("x"), "No description available");
}

// What a script that writes text into a page shows for a byte: the character its HTML form
// stands for, by hand from the code page 437 and ISO 8859-1 charts.
TEST_F(EncodeTest, CharTextIsTheCharacterOfTheHtmlForm) {
  charMap[0x82] = 233;  // the operator's map: code page 437's e-acute to ISO 8859-1's
  allowHighBit = true;
  CharRules utf8 = Rules();
  utf8.utf8 = true;
  const struct {
    int byte;
    CharRules rules;
    const char* text;
  } cases[] = {
      {'a', Rules(), "a"},          {'<', Rules(), "<"},      {'&', Rules(), "&"},
      {'"', Rules(), "\""},         {'#', Rules(), "#"},      {0x07, Rules(), ""},
      {0x82, Rules(), "\xC3\xA9"},  {0x82, utf8, "\xC3\xA9"}, {0xC9, utf8, "\xE2\x95\x94"},
      {0xB0, utf8, "\xE2\x96\x91"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharText(static_cast<std::uint8_t>(c.byte), c.rules), c.text) << c.byte;
  }
  allowHighBit = false;  // bytes from 128 up are dropped
  EXPECT_EQ(CharText(0x82, Rules()), "");
}

TEST_F(EncodeTest, HtmlLimitStopsBeforeLimitMinusFiveAndWritesTheLastFormWhole) {
  EXPECT_EQ(Html(std::string(300, 'a')), std::string(250, 'a'));
  allowHighBit = true;
  EXPECT_EQ(Html(std::string(249, 'a') + "\xe9zzz"), std::string(249, 'a') + "&eacute;");
  // The worst case fills the whole limit + 3 bytes and no more.
  std::string buffer(700 + 3 + 16, '\xAA');
  EncodeHtmlText(buffer.data(), 700, (std::string(694, 'a') + std::string(330, '\xbc')).c_str(),
                 Rules());
  EXPECT_EQ(std::strlen(buffer.c_str()), 702u);
  EXPECT_EQ(buffer[703], '\xAA');
}

TEST_F(EncodeTest, UrlEscapesOnlyTheCharactersThatBreakALink) {
  EXPECT_EQ(Url("my file.zip"), "my%20file.zip");
  EXPECT_EQ(Url("50%"), "50%25");
  EXPECT_EQ(Url("a&b"), "a&b");
  EXPECT_EQ(Url("\"#<>"), "%22%23%3C%3E");
  EXPECT_EQ(Url("\x01\xe9/\\"), "\x01\xe9/\\");
  EXPECT_EQ(Url(""), "");
  EXPECT_EQ(Url(std::string(100, 'n'), 60), std::string(55, 'n'));
  EXPECT_EQ(Url(std::string(100, ' '), 60), [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "%20";
    return s;
  }());
}

// The limit rule restated byte by byte through the one-byte encoders: whole forms are appended
// while fewer than limit - 5 characters are written, and a NUL ends the text.
template <typename FormOf>
std::string ByteByByte(const std::string& text, int limit, FormOf formOf) {
  std::string out;
  for (char c : text) {
    if (c == '\0' || static_cast<int>(out.size()) >= limit - 5) break;
    out += formOf(static_cast<std::uint8_t>(c));
  }
  return out;
}

TEST_F(EncodeTest, TextEncodersFollowTheLimitRuleAtEveryLimit) {
  allowHighBit = true;
  // Forms of 1, 4, 5 and 8 characters and dropped bytes, in runs that end at every offset.
  const std::string texts[] = {std::string(40, 'a'), std::string(12, '<') + "ab",
                               "a\xe9" + std::string(9, '\xbc') + "a#b", "x\x01\x01\xe9y<z",
                               std::string("ab\0cd", 5), "a b%c\"d<e>f#g h"};
  for (const std::string& text : texts) {
    for (int limit = 0; limit <= 60; ++limit) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << ", text " << text);
      std::string html = ByteByByte(text, limit, HtmlForm());
      EXPECT_EQ(Html(text, static_cast<std::uint16_t>(limit)),
                html.empty() ? kNoDescription : html);
      if (limit >= 1) {
        EXPECT_EQ(Url(text, static_cast<std::uint16_t>(limit)),
                  ByteByByte(text, limit, EncodeUrlChar));
      }
    }
  }
}

TEST_F(EncodeTest, EveryByteAtEveryPlaceOfARunOfPlainTextGetsItsForm) {
  // Plain text is encoded a group of bytes at a time; any other byte, wherever it falls in such a
  // group, must still get its own form.
  for (int allowHigh = 0; allowHigh <= 1; ++allowHigh) {
    allowHighBit = allowHigh != 0;
    for (int b = 1; b < 256; ++b) {
      for (std::size_t at = 0; at < 17; ++at) {
        std::string text(24, 'a');
        text[at] = static_cast<char>(b);
        SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
        ASSERT_EQ(Html(text), ByteByByte(text, 255, HtmlForm()));
      }
    }
  }
}

TEST_F(EncodeTest, TheLastBytesOfATextGetTheirFormsAfterAnEntityAndAtAnyLimit) {
  // The end of a text is tested together with the bytes before it, which may have been written
  // as entities; a limit may also fall within those last bytes.
  allowHighBit = true;
  for (std::size_t length = 16; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : {'&', '\xe9', '\x01'}) {
        std::string text =
            std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCD").substr(0, length);
        text[at] = c;
        for (int limit : {20, 22, 25, 30, 38, 45, 255}) {
          SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(c) << " at "
                                          << at << ", limit " << limit);
          ASSERT_EQ(Html(text, static_cast<std::uint16_t>(limit)),
                    ByteByByte(text, limit, HtmlForm()));
        }
      }
    }
  }
}

TEST_F(EncodeTest, CharMapAppliesToLongRunsOfPlainText) {
  const std::string text = "plain text, long enough for several groups of eight bytes";
  charMap['t'] = '<';
  EXPECT_EQ(Html(text), "plain &lt;ex&lt;, long enough for several groups of eigh&lt; by&lt;es");
  charMap['t'] = 't';
  charMap['~'] = 'x';
  EXPECT_EQ(Html(text + "~"), text + "x");
  // A NUL ends a text also when its length is known.
  const std::string withNul("twelve bytes\0 and more", 22);
  char buffer[255 + 3];
  EXPECT_EQ(EncodeHtml(buffer, 255, withNul, Rules()), "twelve bytes");
  EXPECT_EQ(EncodeUrl(buffer, 255, withNul), "twelve%20bytes");
}

}  // namespace
}  // namespace escape
