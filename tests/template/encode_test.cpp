// The HTML and URL encoders: class table, entities, the high-bit rule, CharMap and the limit.
#include "shared/template/encode.h"

#include "fixture.h"

namespace tmpl_test {
namespace {

// Both helpers run an encoder on a buffer filled with 0xAA bytes and read the result back up to
// its NUL, so a terminator the encoder failed to write does not pass for a zeroed buffer.
class TemplateEncodeTest : public TemplateTest {
 protected:
  std::string Html(const std::string& text, std::uint16_t limit = 255) {
    // The last form may start with limit - 6 characters written and add 8 more, which with the NUL
    // makes limit + 3 bytes. The floor of 25 holds the 24 characters of "No description available"
    // and its NUL, which are written even at limit 0.
    std::string buffer(limit + 3u > 25u ? limit + 3u : 25u, '\xAA');
    tmpl::EncodeHtmlText(buffer.data(), limit, text.c_str());
    return buffer.c_str();
  }
  std::string Url(const std::string& text, std::uint16_t limit = 255) {
    // The URL forms tested are at most 3 characters, so the text ends by limit - 3 and limit bytes
    // are enough. At limit 0 there is no room even for the NUL, so callers must pass at least 1.
    std::string buffer(limit, '\xAA');
    tmpl::EncodeUrlText(buffer.data(), limit, text.c_str());
    return buffer.c_str();
  }
};

TEST_F(TemplateEncodeTest, ClassTableGivesEachByteItsTreatment) {
  // With the high-bit rule off, bytes from 160 up would be dropped too, and the entity checks
  // below would look at an empty form.
  settings.CHARALLOWHIBIT = 1;
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string form = tmpl::EncodeHtmlChar(static_cast<std::uint8_t>(b));
    // Tab (9), LF (10) and CR (13) are the control characters that stay. Bytes 127 to 159 are
    // dropped even while high-bit characters are allowed.
    bool dropped = b <= 8 || b == 11 || b == 12 || (b >= 14 && b <= 31) || (b >= 127 && b <= 159);
    bool markup = b == '"' || b == '&' || b == '<' || b == '>' || b == '#';
    if (dropped) {
      EXPECT_EQ(form, "");
    } else if (b >= 160) {
      EXPECT_EQ(form.front(), '&');
      EXPECT_EQ(form.back(), ';');
      EXPECT_LE(form.size(), static_cast<std::size_t>(tmpl::kMaxEntityLength));
    } else if (!markup) {
      EXPECT_EQ(form, std::string(1, static_cast<char>(b)));
    }
  }
  EXPECT_STREQ(tmpl::EncodeHtmlChar('"'), "&quot;");
  EXPECT_STREQ(tmpl::EncodeHtmlChar('&'), "&amp;");
  EXPECT_STREQ(tmpl::EncodeHtmlChar('<'), "&lt;");
  EXPECT_STREQ(tmpl::EncodeHtmlChar('>'), "&gt;");
  EXPECT_STREQ(tmpl::EncodeHtmlChar('#'), "&#35;");
}

TEST_F(TemplateEncodeTest, NamedEntitiesFollowLatin1CodeOrder) {
  settings.CHARALLOWHIBIT = 1;
  const std::pair<int, const char*> samples[] = {
      {160, "&nbsp;"},   {161, "&iexcl;"},  {162, "&cent;"},   {169, "&copy;"},   {173, "&shy;"},
      {183, "&middot;"}, {188, "&frac14;"}, {191, "&iquest;"}, {192, "&Agrave;"}, {198, "&AElig;"},
      {208, "&ETH;"},    {215, "&times;"},  {222, "&THORN;"},  {223, "&szlig;"},  {233, "&eacute;"},
      {240, "&eth;"},    {247, "&divide;"}, {254, "&thorn;"},  {255, "&yuml;"}};
  for (const auto& [byte, entity] : samples) {
    EXPECT_STREQ(tmpl::EncodeHtmlChar(static_cast<std::uint8_t>(byte)), entity) << byte;
  }
}

TEST_F(TemplateEncodeTest, HtmlTextCases) {
  EXPECT_EQ(Html("A<B & \"C\""), "A&lt;B &amp; &quot;C&quot;");
  EXPECT_EQ(Html("#1"), "&#35;1");
  EXPECT_EQ(Html("tab\tcr\rlf\n"), "tab\tcr\rlf\n");
  EXPECT_EQ(Html("a\x7f\x96z"), "az");
  EXPECT_EQ(Html(""), "No description available");
  // The fallback depends on what was written, not on the input: a text whose bytes are all dropped
  // counts as empty.
  EXPECT_EQ(Html("\x01\x7f"), "No description available");
  EXPECT_EQ(Html("caf\xe9"), "caf");
  settings.CHARALLOWHIBIT = 1;
  EXPECT_EQ(Html("caf\xe9"), "caf&eacute;");
}

TEST_F(TemplateEncodeTest, CharMapIsAppliedAfterTheHighBitRule) {
  settings.CharMap['e'] = 233;
  settings.CharMap[0x82] = 'e';
  // The high-bit rule sees the raw byte: 'e' passes and is mapped to 233, while 0x82 is dropped
  // before its mapping to 'e' can save it.
  EXPECT_EQ(Html("e\x82"), "&eacute;");
  settings.CHARALLOWHIBIT = 1;
  // Now 0x82 becomes a plain 'e'. The map is applied once, so that 'e' does not go on to 233.
  EXPECT_EQ(Html("e\x82"), "&eacute;e");
  // A character mapped to 0 is dropped, and the text goes on to the fallback when nothing else is
  // left.
  settings.CharMap['x'] = 0;
  EXPECT_EQ(Html("x"), "No description available");
}

TEST_F(TemplateEncodeTest, HtmlLimitStopsBeforeLimitMinusFiveAndWritesTheLastFormWhole) {
  EXPECT_EQ(Html(std::string(300, 'a')), std::string(250, 'a'));
  settings.CHARALLOWHIBIT = 1;
  // With 249 characters written, one below 255 - 5, the next form still starts and goes in whole,
  // giving 257 characters. After it the limit is passed and "zzz" is left out.
  EXPECT_EQ(Html(std::string(249, 'a') + "\xe9zzz"), std::string(249, 'a') + "&eacute;");
  // The worst case fills the whole limit + 3 bytes and no more.
  std::string buffer(700 + 3 + 16, '\xAA');
  // 694 is the last count below 700 - 5, so one 8-character "&frac14;" follows and ends the text
  // at 702. The NUL takes index 702, and index 703 must keep its fill byte.
  tmpl::EncodeHtmlText(buffer.data(), 700,
                       (std::string(694, 'a') + std::string(330, '\xbc')).c_str());
  EXPECT_EQ(std::strlen(buffer.c_str()), 702u);
  EXPECT_EQ(buffer[703], '\xAA');
}

TEST_F(TemplateEncodeTest, UrlEscapesOnlyTheCharactersThatBreakALink) {
  EXPECT_EQ(Url("my file.zip"), "my%20file.zip");
  EXPECT_EQ(Url("50%"), "50%25");
  EXPECT_EQ(Url("a&b"), "a&b");
  EXPECT_EQ(Url("\"#<>"), "%22%23%3C%3E");
  EXPECT_EQ(Url("\x01\xe9/\\"), "\x01\xe9/\\");
  EXPECT_EQ(Url(""), "");
  EXPECT_EQ(Url(std::string(100, 'n'), 60), std::string(55, 'n'));
  // After 18 escapes 54 characters are written, still below 55, so a 19th follows and the result
  // is 57 long.
  EXPECT_EQ(Url(std::string(100, ' '), 60), [] {
    std::string s;
    for (int i = 0; i < 19; ++i) s += "%20";
    return s;
  }());
}

TEST_F(TemplateEncodeTest, AttributeAndQueryFormsWriteWholeFormsOnly) {
  char small[12];
  // Here the size is the real buffer size, NUL included. "a&amp;b" takes 7 characters and "&quot;"
  // would make 13, so writing stops there; the "c" after it is not written although it would fit.
  EXPECT_STREQ(tmpl::EncodeAttributeText(small, sizeof small, "a&b\"c"), "a&amp;b");
  EXPECT_STREQ(tmpl::EncodeAttributeText(small, sizeof small, "<'>"), "&lt;'&gt;");
  // "%26" for the '&' would bring the text to 12 characters and leave no byte for the NUL.
  EXPECT_STREQ(tmpl::EncodeQueryText(small, sizeof small, "Ab9 -&"), "Ab9%20%2D");
  EXPECT_STREQ(tmpl::EncodeQueryText(small, sizeof small, "\xff"), "%FF");
}

// The limit rule restated byte by byte through the one-byte encoders: whole forms are appended
// while fewer than limit - 5 characters are written, and a NUL ends the text.
std::string ByteByByte(const std::string& text, int limit, const char* (*formOf)(std::uint8_t)) {
  std::string out;
  for (char c : text) {
    // The cast keeps the comparison signed. At limits below 5 the right side is negative, and an
    // unsigned comparison would turn it into a huge number and never stop the text.
    if (c == '\0' || static_cast<int>(out.size()) >= limit - 5) break;
    out += formOf(static_cast<std::uint8_t>(c));
  }
  return out;
}

TEST_F(TemplateEncodeTest, TextEncodersFollowTheLimitRuleAtEveryLimit) {
  settings.CHARALLOWHIBIT = 1;
  // Forms of 1, 4, 5 and 8 characters and dropped bytes, in runs that end at every offset.
  const std::string texts[] = {std::string(40, 'a'), std::string(12, '<') + "ab",
                               "a\xe9" + std::string(9, '\xbc') + "a#b", "x\x01\x01\xe9y<z",
                               std::string("ab\0cd", 5), "a b%c\"d<e>f#g h"};
  for (const std::string& text : texts) {
    for (int limit = 0; limit <= 60; ++limit) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << ", text " << text);
      std::string html = ByteByByte(text, limit, tmpl::EncodeHtmlChar);
      // At limits up to 5 nothing may be written, so even a text full of plain letters gives the
      // fallback.
      EXPECT_EQ(Html(text, static_cast<std::uint16_t>(limit)),
                html.empty() ? tmpl::kNoDescription : html);
      if (limit >= 1) {
        EXPECT_EQ(Url(text, static_cast<std::uint16_t>(limit)),
                  ByteByByte(text, limit, tmpl::EncodeUrlChar));
      }
    }
  }
}

TEST_F(TemplateEncodeTest, EveryByteAtEveryPlaceOfARunOfPlainTextGetsItsForm) {
  // Plain text is encoded a group of bytes at a time; any other byte, wherever it falls in such a
  // group, must still get its own form.
  for (int allowHigh = 0; allowHigh <= 1; ++allowHigh) {
    settings.CHARALLOWHIBIT = static_cast<std::uint32_t>(allowHigh);
    for (int b = 1; b < 256; ++b) {
      for (std::size_t at = 0; at < 17; ++at) {
        std::string text(24, 'a');
        text[at] = static_cast<char>(b);
        SCOPED_TRACE(testing::Message() << "byte " << b << " at " << at);
        // The fallback needs no case here: at least 23 letters 'a' remain whatever the tested byte
        // becomes.
        ASSERT_EQ(Html(text), ByteByByte(text, 255, tmpl::EncodeHtmlChar));
      }
    }
  }
}

TEST_F(TemplateEncodeTest, TheLastBytesOfATextGetTheirFormsAfterAnEntityAndAtAnyLimit) {
  // The end of a text is tested together with the bytes before it, which may have been written
  // as entities; a limit may also fall within those last bytes.
  settings.CHARALLOWHIBIT = 1;
  for (std::size_t length = 16; length <= 40; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (char c : {'&', '\xe9', '\x01'}) {
        // The source string has exactly 40 characters, the longest length tested. They all differ,
        // so a byte lost, repeated or moved shows in the result.
        std::string text = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCD").substr(0, length);
        text[at] = c;
        // Limit 20 stops at 15 characters, inside even the shortest text; 255 never cuts, as the
        // longest result is 39 + 8 characters.
        for (int limit : {20, 22, 25, 30, 38, 45, 255}) {
          SCOPED_TRACE(testing::Message() << "length " << length << ", byte " << int(c) << " at "
                                          << at << ", limit " << limit);
          ASSERT_EQ(Html(text, static_cast<std::uint16_t>(limit)),
                    ByteByByte(text, limit, tmpl::EncodeHtmlChar));
        }
      }
    }
  }
}

TEST_F(TemplateEncodeTest, CharMapAppliesToLongRunsOfPlainText) {
  const std::string text = "plain text, long enough for several groups of eight bytes";
  settings.CharMap['t'] = '<';
  // A mapped character is encoded by its new value, so the '<' put in place of a plain 't' comes
  // out as an entity.
  EXPECT_EQ(Html(text), "plain &lt;ex&lt;, long enough for several groups of eigh&lt; by&lt;es");
  settings.CharMap['t'] = 't';
  settings.CharMap['~'] = 'x';
  EXPECT_EQ(Html(text + "~"), text + "x");
  // A NUL ends a text also when its length is known.
  const std::string withNul("twelve bytes\0 and more", 22);
  char buffer[255 + 3];
  EXPECT_EQ(tmpl::EncodeHtml(buffer, 255, withNul), "twelve bytes");
  EXPECT_EQ(tmpl::EncodeUrl(buffer, 255, withNul), "twelve%20bytes");
}

}  // namespace
}  // namespace tmpl_test
