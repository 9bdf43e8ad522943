#include "shared/console/console.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"

namespace console {
namespace {
char consoleBuffer[kConsoleBufferSize];
}

int ConsolePrint(int handle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int wanted = std::vsnprintf(consoleBuffer, sizeof consoleBuffer, format, args);
  va_end(args);
  if (wanted < 0) return 1;
  // A text longer than the buffer is cut: messages are short, and a cut line beats an overrun.
  std::size_t length = static_cast<std::size_t>(wanted);
  if (length > sizeof consoleBuffer - 1) length = sizeof consoleBuffer - 1;
  return platform::WriteConsole(handle, consoleBuffer, length);
}

}  // namespace console
