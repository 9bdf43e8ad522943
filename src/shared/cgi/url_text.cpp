#include <cstring>

#include "shared/cgi/cgi.h"

namespace cgi {
namespace {

// Digit value of one escape character, taken as a byte code 0-255 so that bytes from 128 up
// follow the letter rule on every compiler, whether char is signed or not.
int EscapeDigitValue(char c) {
  unsigned code = static_cast<unsigned char>(c);
  if (code < 'A') return static_cast<int>(code) - 48;
  return static_cast<int>(code & ~0x20u) - 55;
}

}  // namespace

void SplitWord(char* target, std::size_t targetSize, char* source, char stop) {
  std::size_t length = 0;
  while (source[length] != '\0' && source[length] != stop) ++length;
  // A word longer than the target is cut to it; the whole word still leaves the source.
  if (targetSize > 0) {
    std::size_t kept = length < targetSize - 1 ? length : targetSize - 1;
    std::memmove(target, source, kept);
    target[kept] = '\0';
  }
  std::size_t removed = source[length] != '\0' ? length + 1 : length;
  std::memmove(source, source + removed, std::strlen(source + removed) + 1);
}

void PlusToSpace(char* text) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '+') *p = ' ';
  }
}

unsigned char HexPairValue(char c1, char c2) {
  return static_cast<unsigned char>((16 * EscapeDigitValue(c1) + EscapeDigitValue(c2)) & 0xFF);
}

void UnescapeUrl(char* text) {
  char* write = text;
  const char* read = text;
  while (*read != '\0') {
    // A '%' too close to the end has no pair to decode and stays as it is; the second test only
    // runs when the first character is there, so nothing past the terminator is read.
    if (*read == '%' && read[1] != '\0' && read[2] != '\0') {
      *write = static_cast<char>(HexPairValue(read[1], read[2]));
      if (*write == '\0') return;  // '%00' ends the text; what follows no longer counts
      ++write;
      read += 3;
    } else {
      *write++ = *read++;
    }
  }
  *write = '\0';
}

}  // namespace cgi
