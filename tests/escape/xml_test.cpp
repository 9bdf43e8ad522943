// Code page 437 in UTF-8 and the escapes of the feed and the OpenSearch description. The expected
// characters are written here as the glyphs of the code page's chart, not as code points, so that
// a wrong entry in the encoder's table cannot be copied into its test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/escape/cp437.h"
#include "shared/escape/xml.h"

namespace escape {
namespace {

// Bytes 128 to 255 of code page 437, sixteen a row; the last one is the no-break space.
constexpr const char* kChart[8] = {
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"};

// The UTF-8 sequences of one chart row, one per character.
std::vector<std::string> Characters(const std::string& row) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < row.size();) {
    const auto lead = static_cast<unsigned char>(row[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(row.substr(at, length));
    at += length;
  }
  return characters;
}

TEST(Cp437Test, EveryUpperByteIsItsCharacterOfTheChartInUtf8) {
  for (int row = 0; row < 8; ++row) {
    const std::vector<std::string> characters = Characters(kChart[row]);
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
    std::string out = "kept:";
    AppendXmlText(out, c.text);
    EXPECT_EQ(out, std::string("kept:") + c.xml) << c.text;
  }
}

TEST(AddressTest, BytesAnAddressCannotHoldAreEscaped) {
  EXPECT_EQ(EncodeAddress("http://h/a b/\"x\"<y>{z}|^`\\/"),
            "http://h/a%20b/%22x%22%3Cy%3E%7Bz%7D%7C%5E%60%5C/");
  EXPECT_EQ(EncodeAddress("http://h/caf\x82\x7F\x01\xFF"), "http://h/caf%82%7F%01%FF");
  // Escapes already made, and every other printable character, stand as they are.
  EXPECT_EQ(EncodeAddress("http://h/50%25OFF.ZIP?a=1&b=[2]#top~!$'()*+,;=:@"),
            "http://h/50%25OFF.ZIP?a=1&b=[2]#top~!$'()*+,;=:@");
}

}  // namespace
}  // namespace escape
