// The chart of code page 437's upper half as its glyphs, for the tests of every encoder that
// writes UTF-8. The characters are written here as the chart shows them, not as code points, so
// that a wrong entry in the encoders' table cannot be copied into their tests.
#pragma once

#include <string>
#include <vector>

namespace escape {

// Bytes 128 to 255 of code page 437, sixteen a row; the last one is the no-break space.
inline constexpr const char* kChart[8] = {
    "ÇüéâäàåçêëèïîìÄÅ", "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "áíóúñÑªº¿⌐¬½¼¡«»", "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐",
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "αßΓπΣσµτΦΘΩδ∞φε∩", "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0"};

// The UTF-8 sequences of one chart row, one per character.
inline std::vector<std::string> Characters(const std::string& row) {
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < row.size();) {
    const auto lead = static_cast<unsigned char>(row[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    characters.push_back(row.substr(at, length));
    at += length;
  }
  return characters;
}

// The UTF-8 form of byte 128 + i, as the chart shows it.
inline std::string ChartCharacter(int i) {
  return Characters(kChart[i / 16])[static_cast<std::size_t>(i % 16)];
}

}  // namespace escape
