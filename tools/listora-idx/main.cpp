// listora-idx: inspect, fill and query index files.
#include <cstring>

#include "commands.h"
#include "shared/console/command_line.h"
#include "shared/console/console.h"

namespace {

// The usage, for --help (exit code 0) and for arguments not understood (2).
int Usage(int exitCode = 2) {
  console::ConsolePrint(
      console::kStandardOutput,
      "Usage: listora-idx check FILE\r\n"
      "       listora-idx dump FILE\r\n"
      "       listora-idx add [--create] FILE   (lines of key TAB value on input)\r\n"
      "       listora-idx find FILE KEY\r\n"
      "       listora-idx --help | --version\r\n");
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) return Usage(0);
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    console::PrintVersion(console::kStandardOutput, "listora-idx");
    return 0;
  }
  if (argc < 3) return Usage();
  const char* command = argv[1];
  if (std::strcmp(command, "check") == 0 && argc == 3) return idxtool::RunCheck(argv[2]);
  if (std::strcmp(command, "dump") == 0 && argc == 3) return idxtool::RunDump(argv[2]);
  if (std::strcmp(command, "find") == 0 && argc == 4) {
    return idxtool::RunFind(argv[2], argv[3], idxtool::FileRefNames(argv[0]));
  }
  if (std::strcmp(command, "add") == 0) {
    if (argc == 3) return idxtool::RunAdd(argv[2], false);
    if (argc == 4 && std::strcmp(argv[2], "--create") == 0) return idxtool::RunAdd(argv[3], true);
    if (argc == 4 && std::strcmp(argv[3], "--create") == 0) return idxtool::RunAdd(argv[2], true);
  }
  return Usage();
}
