#include <string>

#include "shared/cgi/cgi.h"

namespace cgi {

const char* HtmlContentType(bool utf8) { return utf8 ? "text/html; charset=utf-8" : "text/html"; }

std::string StatusLines(int status) {
  switch (status) {
    case kStatusOk: return "";
    case kStatusBadRequest: return "Status: 400 Bad Request\r\n";
    case kStatusNotFound: return "Status: 404 Not Found\r\n";
    case kStatusMethodNotAllowed: return "Status: 405 Method Not Allowed\r\nAllow: GET, HEAD\r\n";
    default: return "Status: 500 Internal Server Error\r\n";
  }
}

std::string ResponseHeader(const ResponseHead& head) {
  const bool html = std::string_view(head.contentType) == "text/html";
  return StatusLines(head.status) +
         "Content-type: " + (html ? HtmlContentType(head.utf8) : head.contentType) +
         "\r\nPragma: no-cache\r\n\r\n";
}

void WriteResponseHeader(const platform::ByteSink& response, const ResponseHead& head) {
  response(ResponseHeader(head));
}

}  // namespace cgi
