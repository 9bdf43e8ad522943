#include "shared/console/command_line.h"

#include <cstring>

#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/version.h"

namespace console {

void PrintVersion(int handle, const char* command) {
  ConsolePrint(handle, "%s (Listora) %s\n", command, listora::kVersion);
}

bool AnswerInfoSwitch(int argc, char** argv, const char* command, const char* help) {
  if (argc != 2 || platform::GetEnvironment("REQUEST_METHOD") != nullptr) return false;
  if (std::strcmp(argv[1], "--version") == 0) {
    PrintVersion(kStandardOutput, command);
    return true;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    ConsolePrint(kStandardOutput, "%s\n", help);
    return true;
  }
  return false;
}

}  // namespace console
