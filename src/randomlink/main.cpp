// Dicecast: answers each request, CGI or FastCGI, with one randomly numbered link.
#include "platform/platform.h"
#include "randomlink/randomlink.h"
#include "shared/console/command_line.h"

int main(int argc, char** argv) {
  if (console::AnswerInfoSwitch(argc, argv, "dicecast",
                                "usage: dicecast  (run by a web server, as a CGI program or "
                                "resident under FastCGI; see dicecast(8))")) {
    return 0;
  }
  if (platform::StartedByFastCgiServer()) platform::SplitIntoWorkers();
  return platform::ServeRequests(randomlink::AnswerRandomLink);
}
