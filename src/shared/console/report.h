// What a reader found wrong, reported to the program that called it instead of printed: the
// console messages the system shows for it and the lines of the diagnostic stream, in the order
// they arose, each console message with the failed file operation behind it. The program writes
// them where they belong: the operator's console, a response body, the web server's error log.
//
// Results: nothing here fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace console {

struct Note {
  enum class Kind {
    kMessage,     // a console message, line ends and bell included, as the system prints it
    kDiagnostic,  // a whole line for the diagnostic stream alone, without its line end
  };
  Kind kind = Kind::kMessage;
  std::string text;
  platform::PathFailure failure;  // behind a message; error 0 when no file operation failed
};

struct Report {
  std::vector<Note> notes;
  // The file operation that made the reading fail as a whole, when one did (the file that could
  // not be opened): for the message the program writes about that failure.
  platform::PathFailure failure;

  void AddMessage(std::string text, platform::PathFailure failure = {});
  // A line "<program>: <text>", or, with AddDiagnosticLine, the line as it stands.
  void AddDiagnostic(std::string_view text);
  void AddDiagnosticLine(std::string text);
  // The messages, one after the other, as the console shows them.
  std::string Messages() const;
};

// Writes each message to the console handle and each note's line to the diagnostic sink, in
// order: a message's line as DiagnoseMessage writes it.
void WriteReport(int handle, const Report& report, const platform::ByteSink& diagnostics);
// Writes each note's line to the diagnostic sink alone.
void DiagnoseReport(const Report& report, const platform::ByteSink& diagnostics);

}  // namespace console
