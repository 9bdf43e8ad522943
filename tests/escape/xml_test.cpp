// Code page 437 in UTF-8 and the escapes of the feed and the OpenSearch description, against the
// code page's chart.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "cp437_chart.h"
#include "shared/escape/cp437.h"
#include "shared/escape/escape.h"
#include "shared/escape/xml.h"

namespace escape {
namespace {

// Walks the chart and the table side by side: row r, column c is byte 128 + 16r + c, so row 0,
// column 2 is byte 130 (\x82), é. The form is checked in the table itself and again through
// AppendXmlText.
TEST(Cp437Test, EveryUpperByteIsItsCharacterOfTheChartInUtf8) {
  for (int row = 0; row < 8; ++row) {
    const std::vector<std::string> characters = Characters(kChart[row]);
    // The inner loop reads sixteen characters of the row, so a shorter row has to end the test
    // here.
    ASSERT_EQ(characters.size(), 16u) << "chart row " << row;
    for (int column = 0; column < 16; ++column) {
      const int byte = 128 + row * 16 + column;
      SCOPED_TRACE(byte);
      const Utf8Form& form = kCp437Utf8Forms[static_cast<std::size_t>(byte - 128)];
      EXPECT_EQ(std::string(form.text, form.length), characters[column]);
      std::string xml;
      AppendXmlText(xml, std::string(1, static_cast<char>(byte)));
      EXPECT_EQ(xml, characters[column]);
    }
  }
}

TEST(XmlTextTest, MarkupIsEscapedAndControlsDropped) {
  // The text with a nul in it is built with its length of 8, since a plain literal would end at
  // the nul and lose "byte".
  const struct {
    std::string text;
    const char* xml;
  } cases[] = {
      {"A<B & \"C\" > 'd' #1", "A&lt;B &amp; &quot;C&quot; &gt; 'd' #1"},
      {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
      {std::string("\x01\x07\x0B\x0C\x1B\x1F\x7F", 7) + "x", "x"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"caf\x82 \xC9\xCD\xBB", "café ╔═╗"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The text already in `out` must survive: the function appends and does not replace.
    std::string out = "kept:";
    AppendXmlText(out, c.text);
    EXPECT_EQ(out, std::string("kept:") + c.xml) << c.text;
  }
}

TEST(XmlTextTest, SettingTextsInUtf8StayAsTheyAre) {
  std::string out;
  AppendXmlSettingText(out, "Caf\xC3\xA9 & \xE2\x95\x94 BBS");
  EXPECT_EQ(out, "Caf\xC3\xA9 &amp; \xE2\x95\x94 BBS");
  out.clear();
  AppendXmlSettingText(out, "Caf\x82 BBS");  // no UTF-8: code page 437
  EXPECT_EQ(out, "Caf\xC3\xA9 BBS");
}

TEST(Utf8Test, WellFormedSequencesOnly) {
  for (const char* good : {"", "plain", "\xC3\xA9", "\xE2\x95\x94", "\xF0\x9F\x98\x80",
                           "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsUtf8(good)) << good;
  }
  // A lone or missing continuation byte, an overlong form (\xC0\x80), a surrogate (\xED\xA0\x80)
  // and a value past U+10FFFF (\xF4\x90\x80\x80) all have to fail.
  for (const char* bad : {"\x82", "caf\x82", "\xC3", "\xC3(", "\xC0\x80", "\xE0\x80\x80",
                          "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF",
                          "\xE2\x95"}) {
    EXPECT_FALSE(IsUtf8(bad)) << bad;
  }
}

TEST(AddressTest, BytesAnAddressCannotHoldAreEscaped) {
  EXPECT_EQ(EncodeAddress("http://h/a b/\"x\"<y>{z}|^`\\/"),
            "http://h/a%20b/%22x%22%3Cy%3E%7Bz%7D%7C%5E%60%5C/");
  // Bytes outside printable ASCII become %XX one by one, without conversion to UTF-8: \x82 gives
  // %82, not %C3%A9.
  EXPECT_EQ(EncodeAddress("http://h/caf\x82\x7F\x01\xFF"), "http://h/caf%82%7F%01%FF");
  // Escapes already made, and every other printable character, stand as they are.
  EXPECT_EQ(EncodeAddress("http://h/50%25OFF.ZIP?a=1&b=[2]#top~!$'()*+,;=:@"),
            "http://h/50%25OFF.ZIP?a=1&b=[2]#top~!$'()*+,;=:@");
}

// The suggestions' JSON: quotes and backslashes escaped, controls and markup characters as
// \u00XX, UTF-8 kept, and any other text read as code page 437.
TEST(JsonTest, StringsAreEscapedForTheGrammarAndForSniffers) {
  // Each text with its JSON string.
  const std::pair<std::string, std::string> cases[] = {
      {"", "\"\""},
      {"zip dos", "\"zip dos\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\t\n\x01\x7f", "\"\\u0009\\u000a\\u0001\\u007f\""},
      {"<x>&", "\"\\u003cx\\u003e\\u0026\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},                            // UTF-8 as it is
      {"caf\x82", "\"caf\xC3\xA9\""},                                // code page 437's e acute
      {"\xC9\xCD\xBB", "\"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\""},  // no UTF-8: box drawing
  };
  for (const auto& [text, json] : cases) {
    std::string out = "[";
    AppendJsonString(out, text);
    EXPECT_EQ(out, "[" + json) << text;
  }
}

}  // namespace
}  // namespace escape
