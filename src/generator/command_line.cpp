#include "generator/command_line.h"

#include <cstdlib>
#include <cstring>

#include "generator/generator.h"
#include "shared/config/locate.h"
#include "shared/console/command_line.h"
#include "shared/console/console.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kStandardOutput;

// The help screen, for -?, -h, --help and --version (exit code kExitDone) and for a command
// line not understood. Standard output carries the screen as batch files and their readers
// have always known it; the switches it does not list follow on standard error.
[[noreturn]] void ShowHelp(int exitCode) {
  ConsolePrint(kStandardOutput, "    Syntax:  %s  [-switch -switch ... ]\r\n\r\n", kProgramName);
  ConsolePrint(kStandardOutput, "\t -I<IniFile> Ini file path & name\r\n");
  ConsolePrint(kStandardOutput, "\t -A          All areas, no date comparison\r\n");
  ConsolePrint(kStandardOutput, "\t -Q          Quiet mode\r\n");
  ConsolePrint(kStandardOutput, "\t -V          Verbose mode\r\n");
  ConsolePrint(kStandardOutput, "\t -?          Program help screen\r\n");
  ConsolePrint(kStandardOutput, "\r\n");
  ConsolePrint(console::kDiagnosticStream,
               "Also:\n"
               "\t -D          Debug: where the Ini file name came from\n"
               "\t -h, --help  Program help screen\n"
               "\t --version   Program version (on standard error)\n");
  std::exit(exitCode);
}

// What the help screen does not say about a command line it was shown for.
[[noreturn]] void RefuseArgument(const char* arg) {
  const bool isSwitch = arg[0] == '-' || arg[0] == '/';
  console::Diagnose(std::string(isSwitch ? "unknown switch " : "not a switch: ") + arg);
  ShowHelp(kExitBadCommand);
}

bool AsksForHelp(const char* arg) {
  return std::strcmp(arg, "--help") == 0 || ((arg[1] == 'h' || arg[1] == 'H') && arg[2] == '\0');
}

}  // namespace

void ParseCommandLine(int argc, char** argv, RunState& run, std::string& configName) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') RefuseArgument(arg);
    if (AsksForHelp(arg)) ShowHelp(kExitDone);
    if (std::strcmp(arg, "--version") == 0) {
      console::PrintVersion(console::kDiagnosticStream, "listora");
      ShowHelp(kExitDone);
    }
    switch (arg[1]) {
      case 'I':
      case 'i':
        // The name is joined to the switch; "-I" alone is the empty name, which fails to open,
        // and a name given as the next word is read as a word of its own.
        if (arg[2] == '\0') {
          console::Diagnose(
              "-I takes the configuration file joined to it, without a space "
              "(-I/etc/listora/Listora.Ini)");
        }
        configName = config::CutToConfigName(arg + 2);
        break;
      case 'A':
      case 'a': run.CompareDates = false; break;
      case 'Q':
      case 'q': run.QuietMode = true; break;
      case 'V':
      case 'v': run.VerboseMode = true; break;
      case 'D':
      case 'd': run.DebugMode = true; break;
      case '?': ShowHelp(kExitDone);
      default: RefuseArgument(arg);
    }
  }
}

}  // namespace generator
