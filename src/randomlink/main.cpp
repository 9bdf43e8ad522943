// Dicecast: answers a CGI request with one randomly numbered link.
#include "platform/platform.h"
#include "randomlink/randomlink.h"

int main() {
  platform::File standardOutput = platform::StandardOutput();
  return randomlink::AnswerRandomLink(platform::GetEnvironment,
                                      platform::FileSink(standardOutput));
}
