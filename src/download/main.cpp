// Gangway: answers one CGI download request with a listed file or 404, or resident under FastCGI
// every request its server passes on.
#include "download/gangway.h"
#include "shared/console/command_line.h"

int main(int argc, char** argv) {
  if (console::AnswerInfoSwitch(argc, argv, "gangway",
                                "usage: gangway  (run by a web server, as a CGI program or "
                                "resident under FastCGI; see gangway(8))")) {
    return 0;
  }
  return download::RunGangway(argc, argv);
}
