// The generator's run: banner, configuration, template checks, area table, every page, the count
// line, then the keyword and date search indexes. Fatal conditions print their message and end
// the process with exit code 1; a run that could not write a page or an index file ends with 2.
//
// Results, across the generator: RunGenerator gives the exit code; a step that can fail answers
// true when done (PageFile::Finish), except the index steps, which keep their documented 0 and -1
// (search_index.h); failures are reported where they happen and counted in WriteFailures.
#pragma once

#include "shared/version.h"

namespace generator {

inline constexpr const char* kProgramName = "Listora";
inline constexpr const char* kProgramVersion = listora::kVersion;

// Exit codes of the generator.
inline constexpr int kExitDone = 0;         // the run completed (or -? showed the help screen)
inline constexpr int kExitFatal = 1;        // a fatal start-up error, printed on the console
inline constexpr int kExitNotWritten = 2;   // a page or index file was not written or put in place
inline constexpr int kExitBadCommand = 3;   // an unknown switch or a stray word: nothing ran

// Runs the whole generator for the command line and returns the process exit code.
int RunGenerator(int argc, char** argv);

}  // namespace generator
