#include <cstring>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "shared/cgi/cgi.h"

namespace cgi {
namespace {

// Copies the raw text of the next pair (up to '&' or the end) into field, cut to the field, and
// returns the text after the pair and its '&'. The query is read with a cursor rather than split
// in place: the environment's own text stays untouched, and a long query is not moved once per
// pair.
const char* TakeRawPair(char (&field)[kFieldSize], const char* query) {
  std::size_t length = 0;
  while (query[length] != '\0' && query[length] != '&') ++length;
  std::size_t kept = length < kFieldSize - 1 ? length : kFieldSize - 1;
  std::memcpy(field, query, kept);
  field[kept] = '\0';
  return query[length] == '&' ? query + length + 1 : query + length;
}

}  // namespace

const char* RequestFailureMessage(int code) {
  switch (code) {
    case kNoRequestMethod:
      return "No REQUEST_METHOD environment variable found\r\n";
    case kNotMethodGet:
      return "This script should be referenced with a METHOD of GET\r\n";
    case kNoQueryString:
      return "No QUERY_STRING query information to decode\r\n";
    default:
      return "";
  }
}

int RequestFailureStatus(int code) {
  switch (code) {
    case kRequestRead: return kStatusOk;
    case kNotMethodGet: return kStatusMethodNotAllowed;
    default: return kStatusBadRequest;
  }
}

bool IsHeadRequest(const RequestLookup& lookup) {
  const char* method = lookup("REQUEST_METHOD");
  return method != nullptr && platform::EqualsNoCase(method, "HEAD");
}

int ReadCgiRequest(QueryPairs& pairs, const RequestLookup& lookup) {
  pairs.count = 0;
  const char* method = lookup("REQUEST_METHOD");
  if (method == nullptr) return kNoRequestMethod;
  if (!platform::EqualsNoCase(method, "GET") && !platform::EqualsNoCase(method, "HEAD")) {
    return kNotMethodGet;
  }
  const char* query = lookup("QUERY_STRING");
  if (query == nullptr) return kNoQueryString;
  DecodeQueryString(pairs, query);
  return kRequestRead;
}

void DecodeQueryString(QueryPairs& pairs, const char* query) {
  pairs = QueryPairs{};
  // The whole pair is decoded before it is split, so "%3D" splits name from value while "%26"
  // never splits pairs; '+' goes first so that a decoded "%2B" stays a '+'.
  while (*query != '\0' && pairs.count < kMaxPairs) {
    QueryPair& pair = pairs.pairs[pairs.count];
    query = TakeRawPair(pair.value, query);
    PlusToSpace(pair.value);
    UnescapeUrl(pair.value);
    SplitWord(pair.name, sizeof pair.name, pair.value, '=');
    ++pairs.count;
  }
}

const char* FindQueryValue(const QueryPairs& pairs, const char* name) {
  for (int i = 0; i < pairs.count; ++i) {
    if (platform::EqualsNoCase(pairs.pairs[i].name, name)) return pairs.pairs[i].value;
  }
  return nullptr;
}

std::string LoggedText(std::string_view text) {
  std::string line;
  for (char c : text.substr(0, kLoggedTextLength)) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 32 || byte == 127 ? '?' : c;
  }
  return line;
}

}  // namespace cgi
