// The generator's run: banner, configuration, template checks, area table, every page, the count
// line, then the keyword and date search indexes. Fatal conditions print their message and end
// the process with exit code 1.
#pragma once

namespace generator {

inline constexpr const char* kProgramName = "Listora";
inline constexpr const char* kProgramVersion = "1.11";

// Runs the whole generator for the command line and returns the process exit code.
int RunGenerator(int argc, char** argv);

}  // namespace generator
