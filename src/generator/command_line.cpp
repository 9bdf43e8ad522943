#include "generator/command_line.h"

#include <cstdlib>
#include <cstring>

#include "generator/generator.h"
#include "shared/config/locate.h"
#include "shared/console/console.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kStandardOutput;

// The help screen, for -?, -h and --help (exit code kExitDone) and for a command line not
// understood. The switches of the first block are those the help screen has always listed, as
// it listed them; the second block lists the rest, so that the first stays as batch files and
// their readers know it.
[[noreturn]] void ShowHelp(int exitCode) {
  ConsolePrint(kStandardOutput, "    Syntax:  %s  [-switch -switch ... ]\r\n\r\n", kProgramName);
  ConsolePrint(kStandardOutput, "\t -I<IniFile> Ini file path & name\r\n");
  ConsolePrint(kStandardOutput, "\t -A          All areas, no date comparison\r\n");
  ConsolePrint(kStandardOutput, "\t -Q          Quiet mode\r\n");
  ConsolePrint(kStandardOutput, "\t -V          Verbose mode\r\n");
  ConsolePrint(kStandardOutput, "\t -?          Program help screen\r\n");
  ConsolePrint(kStandardOutput, "\r\n");
  ConsolePrint(kStandardOutput, "\t -I IniFile  Ini file path & name, as the next word\r\n");
  ConsolePrint(kStandardOutput, "\t -D          Debug: where the Ini file name came from\r\n");
  ConsolePrint(kStandardOutput, "\t -h, --help  Program help screen\r\n");
  ConsolePrint(kStandardOutput, "\t --version   Program version\r\n");
  ConsolePrint(kStandardOutput, "\r\n");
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

bool AsksForVersion(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return true;
  }
  return false;
}

void ParseCommandLine(int argc, char** argv, RunState& run, std::string& configName) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') RefuseArgument(arg);
    if (AsksForHelp(arg)) ShowHelp(kExitDone);
    switch (arg[1]) {
      case 'I':
      case 'i':
        // "-I NAME" takes the next word whatever it is: a path starts with the slash that
        // also starts a switch. "-I" as the last word is the empty name, which fails to open.
        if (arg[2] == '\0' && i + 1 < argc) {
          configName = config::CutToConfigName(argv[++i]);
        } else {
          if (arg[2] == '\0') console::Diagnose("-I names no configuration file");
          configName = config::CutToConfigName(arg + 2);
        }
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
