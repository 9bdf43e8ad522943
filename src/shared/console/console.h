// The one routine through which every console message is written. Each message is formatted into
// a 1024-byte buffer and written and flushed at once, so a progress line that ends with a bare CR
// shows before the program goes on.
//
// Results: ConsolePrint gives 0, or the write's error number; nothing else here fails.
#pragma once

#include <string_view>

namespace console {

inline constexpr int kConsoleBufferSize = 1024;
inline constexpr int kStandardOutput = 1;
inline constexpr int kOperatorConsole = 0;  // the terminal, or standard output without one
inline constexpr int kDiagnosticStream = 2;  // standard error, for DEBUG lines as they stand

// Formats like printf into the console buffer (longer texts are cut at 1023 characters) and writes
// exactly the formatted characters to the handle. An error or warning message (one that starts,
// after any bell and line ends, with "ERROR:", "WARNING:" or "Error:") is also reported on the
// diagnostic stream, see DiagnoseMessage. Returns 0 on success, else the write's error.
int ConsolePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes one line on standard error for a console message: the program's name, the message
// without bells and line ends, and, when an open, create or rename has failed since the last
// one that succeeded, the host path tried and the system's reason. The failure is then
// forgotten, so that it is reported once, with the message it caused.
void DiagnoseMessage(std::string_view message);

// Writes one line of the program's own on standard error, for what the console does not say
// (a setting taken otherwise than written, files left out): the program's name and the text.
void Diagnose(std::string_view text);

}  // namespace console
