// The generator's command line: -I<file>, -A, -Q, -V, -D, and the help screen for -?, -h, --help
// and --version (which also writes the version on standard error).
#pragma once

#include <string>

#include "generator/run_state.h"

namespace generator {

// Reads the switches left to right into `run` and `configName` (a later -I replaces an earlier
// one). Shows the help screen and ends the process for -?, -h, --help and --version (exit code
// kExitDone) and at the first argument it does not understand (kExitBadCommand, named on
// standard error).
void ParseCommandLine(int argc, char** argv, RunState& run, std::string& configName);

}  // namespace generator
