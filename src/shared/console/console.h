// The one routine through which every console message is written, and the lines of the
// diagnostic stream. Each message is formatted into a 1024-byte buffer and written and flushed at
// once, so a progress line that ends with a bare CR shows before the program goes on.
//
// Results: ConsolePrint gives 0, or the write's error number; nothing else here fails.
#pragma once

#include <cstdarg>
#include <string_view>

#include "platform/platform.h"

namespace console {

inline constexpr int kConsoleBufferSize = 1024;
inline constexpr int kStandardOutput = 1;
inline constexpr int kOperatorConsole = 0;  // the terminal, or standard output without one
inline constexpr int kDiagnosticStream = 2;  // standard error, for DEBUG lines as they stand

// Formats like printf into the console buffer (longer texts are cut at 1023 characters) and writes
// exactly the formatted characters to the handle. Returns 0 on success, else the write's error.
int ConsolePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text ConsolePrint writes, formatted into `text`: its length (at most 1023), or -1 when the
// format fails.
int FormatConsoleText(char (&text)[kConsoleBufferSize], const char* format, va_list args);

// Writes an error or warning message (such as "\aERROR: Reading INI file(s)!\r\n") to the
// console handle as it stands, and its line on standard error, as DiagnoseMessage writes it.
void PrintMessage(int handle, std::string_view message, const platform::PathFailure& failure = {});

// Writes the line of a console message to the diagnostic sink: the program's name, the message
// without bells and line ends, and, when `failure` holds one, the host path tried and the
// system's reason ("listora: ERROR: Reading INI file(s)! -- tried /etc/Listora.Ini: No such
// file or directory").
void DiagnoseMessage(const platform::ByteSink& to, std::string_view message,
                     const platform::PathFailure& failure = {});

// Writes a line of the program's own to the diagnostic sink (standard error when none is given),
// for what the console does not say (a setting taken otherwise than written, files left out):
// the program's name and the text.
void Diagnose(const platform::ByteSink& to, std::string_view text);
void Diagnose(std::string_view text);

}  // namespace console
