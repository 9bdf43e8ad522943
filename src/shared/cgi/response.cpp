#include "shared/cgi/cgi.h"

namespace cgi {

std::string HtmlContentType(bool utf8) { return utf8 ? "text/html; charset=utf-8" : "text/html"; }

void WriteResponseHeader(const platform::ByteSink& response) {
  response("Content-type: " + HtmlContentType(false) + "\r\nPragma: no-cache\r\n\r\n");
}

}  // namespace cgi
