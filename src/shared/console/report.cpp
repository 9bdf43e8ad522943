#include "shared/console/report.h"

#include <utility>

#include "shared/console/console.h"

namespace console {

void Report::AddMessage(std::string text, platform::PathFailure failure) {
  notes.push_back(Note{Note::Kind::kMessage, std::move(text), std::move(failure)});
}

void Report::AddDiagnostic(std::string_view text) {
  AddDiagnosticLine(platform::ProgramName() + ": " + std::string(text));
}

void Report::AddDiagnosticLine(std::string text) {
  notes.push_back(Note{Note::Kind::kDiagnostic, std::move(text), {}});
}

std::string Report::Messages() const {
  std::string messages;
  for (const Note& note : notes) {
    if (note.kind == Note::Kind::kMessage) messages += note.text;
  }
  return messages;
}

void DiagnoseReport(const Report& report, const platform::ByteSink& diagnostics) {
  for (const Note& note : report.notes) {
    if (note.kind == Note::Kind::kMessage) {
      DiagnoseMessage(diagnostics, note.text, note.failure);
    } else {
      diagnostics(note.text + '\n');
    }
  }
}

void WriteReport(int handle, const Report& report, const platform::ByteSink& diagnostics) {
  for (const Note& note : report.notes) {
    if (note.kind == Note::Kind::kMessage) {
      (void)platform::WriteConsole(handle, note.text.data(), note.text.size());
      DiagnoseMessage(diagnostics, note.text, note.failure);
    } else {
      diagnostics(note.text + '\n');
    }
  }
}

}  // namespace console
