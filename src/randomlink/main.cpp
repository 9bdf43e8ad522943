// Dicecast: answers a CGI request with one randomly numbered link.
#include "randomlink/randomlink.h"

int main() { return randomlink::AnswerRandomLink(); }
