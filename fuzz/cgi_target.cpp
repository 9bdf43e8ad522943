// CGI request decoding: the input is a query string. Decoding it directly and through the
// request environment gives the same pairs; every field stays terminated; a lookup finds the
// first pair of a name; and the HTML escape of any value leaves no character that opens markup
// or ends an attribute.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shared/cgi/cgi.h"
#include "shared/escape/escape.h"
#include "support.h"

namespace {

bool Terminated(const char (&field)[cgi::kFieldSize]) {
  return std::memchr(field, '\0', cgi::kFieldSize) != nullptr;
}

bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    char x = *a >= 'A' && *a <= 'Z' ? static_cast<char>(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b + 32) : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

void CheckEscaped(const char* text) {
  char out[cgi::kFieldSize * escape::kMaxEchoForm];
  escape::EncodeMarkupText(out, sizeof out, text);
  FUZZ_CHECK(std::strpbrk(out, "<>\"'") == nullptr);
  for (const char* amp = std::strchr(out, '&'); amp != nullptr; amp = std::strchr(amp + 1, '&')) {
    FUZZ_CHECK(std::strncmp(amp, "&amp;", 5) == 0 || std::strncmp(amp, "&lt;", 4) == 0 ||
               std::strncmp(amp, "&gt;", 4) == 0 || std::strncmp(amp, "&quot;", 6) == 0 ||
               std::strncmp(amp, "&#39;", 5) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string query(reinterpret_cast<const char*>(data), size);
  query.resize(std::strlen(query.c_str()));  // the environment ends a text at its first zero
  static cgi::QueryPairs direct, fromRequest;
  cgi::DecodeQueryString(direct, query.c_str());
  FUZZ_CHECK(direct.count >= 0 && direct.count <= cgi::kMaxPairs);
  FUZZ_CHECK(setenv("REQUEST_METHOD", "get", 1) == 0 &&
             setenv("QUERY_STRING", query.c_str(), 1) == 0);
  fromRequest = {};
  FUZZ_CHECK(cgi::ReadCgiRequest(fromRequest, platform::GetEnvironment) == cgi::kRequestRead);
  FUZZ_CHECK(fromRequest.count == direct.count);
  for (int i = 0; i < direct.count; ++i) {
    const cgi::QueryPair& pair = direct.pairs[i];
    FUZZ_CHECK(Terminated(pair.name) && Terminated(pair.value));
    FUZZ_CHECK(std::strcmp(pair.name, fromRequest.pairs[i].name) == 0);
    FUZZ_CHECK(std::strcmp(pair.value, fromRequest.pairs[i].value) == 0);
    const char* found = cgi::FindQueryValue(direct, pair.name);
    FUZZ_CHECK(found != nullptr);
    int first = 0;
    while (!EqualNoCase(direct.pairs[first].name, pair.name)) ++first;
    FUZZ_CHECK(found == direct.pairs[first].value);
    CheckEscaped(pair.name);
    CheckEscaped(pair.value);
  }
  // The in-place operations never lengthen a text.
  std::string copy = query;
  cgi::UnescapeUrl(copy.data());
  FUZZ_CHECK(std::strlen(copy.c_str()) <= query.size());
  char word[16];
  cgi::SplitWord(word, sizeof word, copy.data(), '&');
  FUZZ_CHECK(std::strlen(word) < sizeof word);
  return 0;
}
