/*
 * Formats console text into a local buffer, writes it to the given handle and repeats errors and
 * warnings on the diagnostic stream. That repeat also picks up the last path failure, a state kept
 * by the platform layer and shared by all callers, and clears it.
 */
#include "shared/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace console {
namespace {

bool IsLineControl(char c) { return c == '\a' || c == '\r' || c == '\n'; }

std::string_view TrimLineControls(std::string_view text) {
  while (!text.empty() && IsLineControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsLineControl(text.back())) text.remove_suffix(1);
  return text;
}

bool IsErrorMessage(std::string_view text) {
  text = TrimLineControls(text);
  return text.starts_with("ERROR:") || text.starts_with("WARNING:") || text.starts_with("Error:");
}

}  // namespace

void DiagnoseMessage(std::string_view message) {
  std::string line = platform::ProgramName() + ": ";
  // Controls inside the text are dropped as well, with no space in their place, so that the report
  // stays on one line.
  for (char c : TrimLineControls(message)) {
    if (!IsLineControl(c)) line += c;
  }
  const platform::PathFailure& failure = platform::LastPathFailure();
  if (failure.error != 0) line += " -- tried " + platform::DescribePathFailure(failure);
  platform::ClearPathFailure();
  platform::WriteDiagnostic(line);
}

void Diagnose(std::string_view text) {
  platform::WriteDiagnostic(platform::ProgramName() + ": " + std::string(text));
}

int ConsolePrint(int handle, const char* format, ...) {
  char consoleBuffer[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  // The result is the length of the whole text, not of what fitted: 1500 wanted characters are cut
  // to 1023 below.
  int wanted = std::vsnprintf(consoleBuffer, sizeof consoleBuffer, format, args);
  va_end(args);
  if (wanted < 0) return 1;
  // A text longer than the buffer is cut: messages are short, and a cut line beats an overrun.
  std::size_t length = static_cast<std::size_t>(wanted);
  if (length > sizeof consoleBuffer - 1) length = sizeof consoleBuffer - 1;
  // Kept for the caller before the repeat, whose own outcome does not change it.
  const int result = platform::WriteConsole(handle, consoleBuffer, length);
  // Errors go to the diagnostic stream only; reporting them on it again would repeat them.
  if (handle != kDiagnosticStream && IsErrorMessage(std::string_view(consoleBuffer, length))) {
    DiagnoseMessage(std::string_view(consoleBuffer, length));
  }
  return result;
}

}  // namespace console
