// The generator's command line: -I<file> (or -I and the file as the next word), -A, -Q, -V, -D,
// the help screen for -?, -h and --help, and --version.
#pragma once

#include <string>

#include "generator/run_state.h"

namespace generator {

// True when --version is among the arguments: the version is then all the run writes.
bool AsksForVersion(int argc, char** argv);

// Reads the switches left to right into `run` and `configName` (a later -I replaces an earlier
// one). Shows the help screen and ends the process for -?, -h and --help (exit code kExitDone)
// and at the first argument it does not understand (kExitBadCommand, named on standard error).
void ParseCommandLine(int argc, char** argv, RunState& run, std::string& configName);

}  // namespace generator
