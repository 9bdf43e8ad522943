#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "randomlink/randomlink.h"
#include "shared/cgi/cgi.h"
#include "shared/console/console.h"
#include "shared/escape/escape.h"

namespace randomlink {
namespace {

// Path from the request plus the appended '/'.
constexpr std::size_t kPathSize = cgi::kFieldSize + 1;
// Enough for the largest Count in decimal and its NUL.
constexpr std::size_t kNumberSize = 16;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The answer's header, then its body unless the request is a HEAD.
void Answer(int status, std::string_view body, const cgi::RequestLookup& lookup,
            const platform::ByteSink& response) {
  cgi::WriteResponseHeader(response, {.status = status});
  if (!cgi::IsHeadRequest(lookup)) response(body);
}

// The message goes to the visitor's page; the web server's error log gets it with the request.
int Refuse(int status, const char* message, const cgi::RequestLookup& lookup,
           const platform::ByteSink& response, const platform::ByteSink& errors) {
  Answer(status, message, lookup, response);
  const char* query = lookup("QUERY_STRING");
  console::DiagnoseMessage(
      errors, std::string("request refused: ") + message +
                  (query != nullptr ? std::string(" (QUERY_STRING=") + query + ")" : ""));
  return kExitRefused;
}

// The path and the name come straight from the request and are echoed into an HTML response, so
// they are escaped.
std::string Escaped(const char* text) {
  char escaped[(kMaxBuiltName + 1) * escape::kMaxEchoForm];  // the longest name, all entities
  return escape::EncodeMarkupText(escaped, sizeof escaped, text);
}

}  // namespace

std::uint32_t SeedFromSystem(const platform::ByteSink& errors) {
  std::uint32_t seed = 0;
  if (platform::ReadSystemRandom(&seed, sizeof seed)) return seed;
  console::Diagnose(errors, "the system's random source failed; seeding from the time");
  // Odd multipliers spread the two over all 32 bits; a request a second later or from another
  // process still starts elsewhere.
  return static_cast<std::uint32_t>(platform::CurrentEpochSeconds()) * 2654435761u ^
         static_cast<std::uint32_t>(platform::ProcessId()) * 40503u;
}

std::uint32_t DrawRandomValue(std::uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return (state >> 16) & kMaxRandomValue;
}

long ReadCount(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long value = 0;
  // Digits beyond the largest count do not overflow; they keep the count at its maximum.
  for (; *text >= '0' && *text <= '9'; ++text) {
    int digit = *text - '0';
    value = value > (kMaxCount - digit) / 10 ? kMaxCount : value * 10 + digit;
  }
  return negative ? -value : value;
}

std::uint32_t ScaleToCount(std::uint32_t r, long count) {
  // 64 bits give the same result as the 32-bit product wherever that one fits (count up to
  // 131076), and keep the number within 0 to count for every larger count.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(r) *
                                    static_cast<std::uint64_t>(count) / kMaxRandomValue);
}

std::size_t BuildName(char* out, std::size_t outSize, const char* pattern, const char* number) {
  std::size_t numberLength = std::strlen(number);
  std::size_t length = 0;
  // A name too long for the text is cut, but never inside a number: a partly written number would
  // name another file.
  for (; *pattern != '\0'; ++pattern) {
    std::size_t pieceLength = *pattern == '*' ? numberLength : 1;
    if (pieceLength > outSize - 1 - length) break;
    if (*pattern == '*') {
      std::memcpy(out + length, number, numberLength);
    } else {
      out[length] = *pattern;
    }
    length += pieceLength;
  }
  out[length] = '\0';
  return length;
}

int AnswerRandomLink(const cgi::RequestLookup& lookup, const platform::ByteSink& response,
                     const platform::ByteSink& errors) {
  cgi::QueryPairs request{};
  int result = cgi::ReadCgiRequest(request, lookup);
  if (result != cgi::kRequestRead) {
    return Refuse(cgi::RequestFailureStatus(result), cgi::RequestFailureMessage(result), lookup,
                  response, errors);
  }

  const char* pathValue = cgi::FindQueryValue(request, "Path");
  if (pathValue == nullptr || *pathValue == '\0') {
    return Refuse(cgi::kStatusBadRequest, "No PATH information found\r\n", lookup, response,
                  errors);
  }
  // A request value holds at most 127 characters, so the path and its '/' always fit.
  char path[kPathSize];
  std::size_t pathLength = std::strlen(pathValue);
  std::memcpy(path, pathValue, pathLength + 1);
  if (path[pathLength - 1] != '/') std::memcpy(path + pathLength, "/", 2);

  const char* pattern = cgi::FindQueryValue(request, "Name");
  if (pattern == nullptr || *pattern == '\0') {
    return Refuse(cgi::kStatusBadRequest, "No NAME information found\r\n", lookup, response,
                  errors);
  }

  // A negative count names no range of numbered files, so it is refused like a missing one.
  const char* countValue = cgi::FindQueryValue(request, "Count");
  long count = countValue != nullptr ? ReadCount(countValue) : 0;
  if (count <= 0) {
    return Refuse(cgi::kStatusBadRequest, "No COUNT information found\r\n", lookup, response,
                  errors);
  }

  std::uint32_t state = SeedFromSystem(errors);
  std::uint32_t n = ScaleToCount(DrawRandomValue(state), count);
  char number[kNumberSize];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(n));
  char name[kMaxBuiltName + 1];
  BuildName(name, sizeof name, pattern, number);

  Answer(cgi::kStatusOk, Escaped(path) + Escaped(name), lookup, response);
  return kExitAnswered;
}

}  // namespace randomlink
