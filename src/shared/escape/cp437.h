// Code page 437, the IBM PC's character set in which DOS and OS/2 BBSes keep their names and
// descriptions, as Unicode: the characters of its upper half (bytes 128 to 255) and their UTF-8
// forms, fixed at compile time for the encoders that write UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace escape {

// The upper half of code page 437, the IBM PC's character set in which DOS and OS/2 BBSes keep
// their descriptions: accented letters, currency signs, box drawing, blocks, Greek and symbols.
// Entry i is the character of byte 128 + i.
inline constexpr char32_t kCp437UpperHalf[128] = {
    // 0x80: accented letters
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90: accented letters, currency signs
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0: accented letters, ordinals, punctuation, fractions
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0: shades, box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0: box drawing
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0: box drawing, blocks
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: Greek letters and mathematical signs
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0: mathematical signs, degree, square, no-break space
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The UTF-8 bytes of one character, and how many there are.
struct Utf8Form {
  char text[4];
  std::uint8_t length;
};

// Every character of the table lies in the Basic Multilingual Plane above U+007F: two or three
// bytes of UTF-8.
constexpr Utf8Form MakeUtf8Form(char32_t c) {
  Utf8Form form{};
  if (c < 0x800) {
    form.text[0] = static_cast<char>(0xC0 | (c >> 6));
    form.text[1] = static_cast<char>(0x80 | (c & 0x3F));
    form.length = 2;
  } else {
    form.text[0] = static_cast<char>(0xE0 | (c >> 12));
    form.text[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    form.text[2] = static_cast<char>(0x80 | (c & 0x3F));
    form.length = 3;
  }
  return form;
}

constexpr std::array<Utf8Form, 128> MakeUtf8Forms() {
  std::array<Utf8Form, 128> forms{};
  for (std::size_t i = 0; i < forms.size(); ++i) forms[i] = MakeUtf8Form(kCp437UpperHalf[i]);
  return forms;
}

// The UTF-8 form of byte 128 + i.
inline constexpr std::array<Utf8Form, 128> kCp437Utf8Forms = MakeUtf8Forms();

}  // namespace escape
