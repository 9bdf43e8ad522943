// The one routine through which every console message is written. Messages are formatted into a
// single 1024-byte buffer (the programs are single-threaded) and written and flushed at once, so a
// progress line that ends with a bare CR shows before the program goes on.
#pragma once

namespace console {

inline constexpr int kConsoleBufferSize = 1024;
inline constexpr int kStandardOutput = 1;
inline constexpr int kOperatorConsole = 0;  // the terminal, or standard output without one

// Formats like printf into the console buffer (longer texts are cut at 1023 characters) and writes
// exactly the formatted characters to the handle. Returns 0 on success, else the write's error.
int ConsolePrint(int handle, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace console
