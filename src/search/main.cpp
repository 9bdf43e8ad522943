// Sorvind: answers one CGI search request with a result page, or resident under FastCGI every
// request its server passes on.
#include "search/search.h"
#include "shared/console/command_line.h"

int main(int argc, char** argv) {
  if (console::AnswerInfoSwitch(argc, argv, "sorvind",
                                "usage: sorvind  (run by a web server, as a CGI program or "
                                "resident under FastCGI; see sorvind(8))")) {
    return 0;
  }
  return search::RunSearch(argc, argv);
}
