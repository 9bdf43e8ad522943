// The escapes of request text echoed back to the visitor. They share one rule: a form is written
// whole or not at all, since half an entity or half a %XX would be broken markup or a wrong value.
#include <cstring>

#include "shared/escape/escape.h"

namespace escape {
namespace {

// Writes the form of `byte` into `form` (kMaxEchoForm + 1 bytes) and returns its length.
using FormWriter = std::size_t (*)(std::uint8_t byte, char* form);

std::size_t Itself(std::uint8_t byte, char* form) {
  form[0] = static_cast<char>(byte);
  return 1;
}

std::size_t Entity(const char* entity, char* form) {
  const std::size_t length = std::strlen(entity);
  std::memcpy(form, entity, length);
  return length;
}

std::size_t AttributeForm(std::uint8_t byte, char* form) {
  switch (byte) {
    case '&': return Entity("&amp;", form);
    case '<': return Entity("&lt;", form);
    case '>': return Entity("&gt;", form);
    case '"': return Entity("&quot;", form);
    default: return Itself(byte, form);
  }
}

// The attribute forms, and the apostrophe that could end a value quoted with it.
std::size_t MarkupForm(std::uint8_t byte, char* form) {
  return byte == '\'' ? Entity("&#39;", form) : AttributeForm(byte, form);
}

std::size_t QueryForm(std::uint8_t byte, char* form) {
  constexpr char kHex[] = "0123456789ABCDEF";
  const bool plain =
      (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  if (plain) return Itself(byte, form);
  form[0] = '%';
  form[1] = kHex[byte >> 4];
  form[2] = kHex[byte & 15];
  return 3;
}

// Appends each byte's form while it fits whole into `size` bytes with the NUL.
char* EncodeWhole(char* buffer, std::size_t size, const char* text, FormWriter formOf) {
  if (size == 0) return buffer;
  std::size_t count = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char form[kMaxEchoForm + 1];
    const std::size_t length = formOf(static_cast<std::uint8_t>(*p), form);
    if (count + length + 1 > size) break;
    std::memcpy(buffer + count, form, length);
    count += length;
  }
  buffer[count] = '\0';
  return buffer;
}

}  // namespace

char* EncodeAttributeText(char* buffer, std::size_t size, const char* text) {
  return EncodeWhole(buffer, size, text, AttributeForm);
}

char* EncodeMarkupText(char* buffer, std::size_t size, const char* text) {
  return EncodeWhole(buffer, size, text, MarkupForm);
}

char* EncodeQueryText(char* buffer, std::size_t size, const char* text) {
  return EncodeWhole(buffer, size, text, QueryForm);
}

}  // namespace escape
