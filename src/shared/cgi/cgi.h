// Request handling shared by the web programs: the response header, the request read from
// REQUEST_METHOD and QUERY_STRING into a fixed table of decoded name and value pairs, the lookup of
// a parameter by name, and the in-place URL text operations behind the decoding. Everything works
// in fixed fields: no memory is allocated for a request, and nothing is read or written beyond a
// field or the query text. Request text echoed into a response goes through the escape module
// (shared/escape/escape.h). A request's values come from a lookup and its response goes to a
// sink, both the caller's: a CGI process's environment and standard output, or a resident
// server's parameters and stream.
//
// Results: ReadCgiRequest gives kRequestRead (0) or the code of the first condition that failed;
// a look-up that finds nothing gives nullptr; the text operations cannot fail.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace cgi {

// The value of a request variable (REQUEST_METHOD, QUERY_STRING), or nullptr when it is not set.
using RequestLookup = std::function<const char*(const char* name)>;

// ---- Response -------------------------------------------------------------------------------
//
// Every answer of sorvind and dicecast starts with the same header: a content type and a
// no-cache line. An answer of another status than 200 says so in a CGI "Status:" line in front
// of it (the web server turns it into the HTTP status line), so that the header of an ordinary
// answer stays exactly as it always was and the body of every answer stays the same.

// The statuses the web programs answer with.
inline constexpr int kStatusOk = 200;
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusMethodNotAllowed = 405;
inline constexpr int kStatusServerError = 500;

// What the header of one answer says.
struct ResponseHead {
  int status = kStatusOk;
  const char* contentType = "text/html";
  bool utf8 = false;  // an HTML page of a site whose pages are in UTF-8 (CHARSET=UTF-8)
};

// The media type of an HTML page: "text/html", and "text/html; charset=utf-8" for a page whose
// text is UTF-8 (CHARSET=UTF-8, config::UsesUtf8). Every web program names its pages' type
// through this.
const char* HtmlContentType(bool utf8);

// "Status: 404 Not Found" and its CR LF for any status but 200, with the methods the programs
// answer ("Allow: GET, HEAD") after a 405; empty for 200.
std::string StatusLines(int status);

// The whole header of an answer: the status lines, then "Content-type: " with the content type
// (HtmlContentType for text/html), CR LF, "Pragma: no-cache", CR LF and the empty line. The head's
// defaults give "Content-type: text/html\r\nPragma: no-cache\r\n\r\n".
std::string ResponseHeader(const ResponseHead& head);

// Writes the response header to the response; it must come first, since everything written
// after it, error texts included, is the body.
void WriteResponseHeader(const platform::ByteSink& response, const ResponseHead& head = {});

// ---- Request --------------------------------------------------------------------------------

inline constexpr int kMaxPairs = 100;
inline constexpr std::size_t kFieldSize = 128;  // 127 characters and the terminating NUL

struct QueryPair {
  char name[kFieldSize];
  char value[kFieldSize];  // also holds the raw pair while it is decoded
};

// The decoded request. Value-initialise it ({}) to start from a cleared table.
struct QueryPairs {
  QueryPair pairs[kMaxPairs];
  int count;  // pairs filled, from 0 to kMaxPairs
};

// Result codes of ReadCgiRequest.
inline constexpr int kRequestRead = 0;
inline constexpr int kNoRequestMethod = 1;
inline constexpr int kNotMethodGet = 2;
inline constexpr int kNoQueryString = 3;

// The message for a ReadCgiRequest failure code, ending in CR LF; empty for kRequestRead.
const char* RequestFailureMessage(int code);
// The status of the answer that refuses a request for a ReadCgiRequest failure code: 405 for
// another method, 400 for a request without its variables; 200 for kRequestRead.
int RequestFailureStatus(int code);

// Checks that REQUEST_METHOD is GET or HEAD (any letter case) and decodes QUERY_STRING into
// pairs, both as `lookup` gives them. Returns kRequestRead, or the first failing condition; the
// caller writes its message and refuses the request. HTTP wants HEAD answered wherever GET is:
// with the same header and no body (IsHeadRequest).
[[nodiscard]] int ReadCgiRequest(QueryPairs& pairs, const RequestLookup& lookup);

// True when the request's method is HEAD (any letter case): its answer is the header alone.
bool IsHeadRequest(const RequestLookup& lookup);

// Clears pairs and fills it from a query text: the text is cut at each '&' into at most kMaxPairs
// pairs (the rest is ignored); each raw pair is cut to 127 characters, its '+' turned into spaces,
// its '%' escapes decoded, and only then split at the first '=' into name and value. An empty
// piece between two '&' is a pair with an empty name. The query text is not changed.
void DecodeQueryString(QueryPairs& pairs, const char* query);

// The value of the first pair whose name equals name without regard to ASCII case; nullptr when
// there is none.
const char* FindQueryValue(const QueryPairs& pairs, const char* name);

// A request's text as an error log shows it: control bytes as "?", at most kLoggedTextLength
// bytes, so that a request cannot write lines of its own into the log.
inline constexpr std::size_t kLoggedTextLength = 200;
std::string LoggedText(std::string_view text);

// ---- URL text operations (in place, on NUL-terminated texts) -------------------------------

// Moves the characters of source before the first stop character (or its end) into target, cut
// to targetSize - 1 characters and terminated, then removes them and the stop character from the
// front of source. A source without the stop character is left empty.
void SplitWord(char* target, std::size_t targetSize, char* source, char stop);

// Replaces every '+' by a space.
void PlusToSpace(char* text);

// The byte a '%' escape gives for its two characters, as byte codes 0-255: a character below 'A'
// counts its code minus 48, any other its code with bit 5 cleared minus 55; the result is 16 times
// the first plus the second, modulo 256. Characters that are not hexadecimal digits are not
// refused ("%zz" gives a byte too).
unsigned char HexPairValue(char c1, char c2);

// Replaces every '%' and the two characters after it by HexPairValue of those two. A '%' with
// fewer than two characters after it is kept as it is. A decoded byte 0 ends the text.
void UnescapeUrl(char* text);

}  // namespace cgi
