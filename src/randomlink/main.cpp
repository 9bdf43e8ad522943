// Dicecast: answers each request, CGI or FastCGI, with one randomly numbered link.
#include "platform/platform.h"
#include "randomlink/randomlink.h"

int main() { return platform::ServeRequests(randomlink::AnswerRandomLink); }
