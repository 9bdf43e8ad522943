// What every program answers on its command line besides its own work: its version
// (--version) and, for the web programs, which take no arguments, a line on how they are run
// (--help).
#pragma once

namespace console {

// Writes "COMMAND (Listora) VERSION" and a line end on the console handle (kStandardOutput or
// kDiagnosticStream).
void PrintVersion(int handle, const char* command);

// True when the command line is exactly --version or --help and the process answers no web
// request (REQUEST_METHOD unset: a web server may pass an index query as the arguments); the
// version, or `help` followed by a line end, is then written on standard output.
bool AnswerInfoSwitch(int argc, char** argv, const char* command, const char* help);

}  // namespace console
