#include "shared/console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace console {
namespace {

bool IsLineControl(char c) { return c == '\a' || c == '\r' || c == '\n'; }

std::string_view TrimLineControls(std::string_view text) {
  while (!text.empty() && IsLineControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsLineControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void DiagnoseMessage(const platform::ByteSink& to, std::string_view message,
                     const platform::PathFailure& failure) {
  std::string line = platform::ProgramName() + ": ";
  for (char c : TrimLineControls(message)) {
    if (!IsLineControl(c)) line += c;
  }
  if (failure.error != 0) line += " -- tried " + platform::DescribePathFailure(failure);
  to(line + '\n');
}

void Diagnose(const platform::ByteSink& to, std::string_view text) {
  to(platform::ProgramName() + ": " + std::string(text) + '\n');
}

void Diagnose(std::string_view text) { Diagnose(platform::StandardError(), text); }

void PrintMessage(int handle, std::string_view message, const platform::PathFailure& failure) {
  (void)platform::WriteConsole(handle, message.data(), message.size());
  DiagnoseMessage(platform::StandardError(), message, failure);
}

int FormatConsoleText(char (&text)[kConsoleBufferSize], const char* format, va_list args) {
  const int wanted = std::vsnprintf(text, sizeof text, format, args);
  if (wanted < 0) return -1;
  // A text longer than the buffer is cut: messages are short, and a cut line beats an overrun.
  return wanted > kConsoleBufferSize - 1 ? kConsoleBufferSize - 1 : wanted;
}

int ConsolePrint(int handle, const char* format, ...) {
  char consoleBuffer[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  const int length = FormatConsoleText(consoleBuffer, format, args);
  va_end(args);
  if (length < 0) return 1;
  return platform::WriteConsole(handle, consoleBuffer, static_cast<std::size_t>(length));
}

}  // namespace console
