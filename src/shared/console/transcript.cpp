#include "shared/console/transcript.h"

#include <cstdarg>

#include "shared/console/console.h"

namespace console {

void Transcript::Append(int destination, std::string_view bytes) {
  if (bytes.empty()) return;
  text_.append(bytes);
  // Neighbours bound for the same place become one piece: a run of progress lines is one write.
  if (!pieces_.empty() && pieces_.back().destination == destination) {
    pieces_.back().end = text_.size();
  } else {
    pieces_.push_back(Piece{destination, text_.size()});
  }
}

void Transcript::Print(int handle, const char* format, ...) {
  char text[kConsoleBufferSize];
  va_list args;
  va_start(args, format);
  const int length = FormatConsoleText(text, format, args);
  va_end(args);
  if (length > 0) Append(handle, std::string_view(text, static_cast<std::size_t>(length)));
}

void Transcript::PrintMessage(int handle, std::string_view message,
                              const platform::PathFailure& failure) {
  Append(handle, message);
  DiagnoseMessage([this](std::string_view line) { Append(kDiagnostics, line); }, message, failure);
}

void Transcript::PrintReport(int handle, const Report& report) {
  for (const Note& note : report.notes) {
    if (note.kind == Note::Kind::kMessage) {
      PrintMessage(handle, note.text, note.failure);
    } else {
      Append(kDiagnostics, note.text + '\n');
    }
  }
}

void Transcript::Diagnose(std::string_view text) {
  console::Diagnose([this](std::string_view line) { Append(kDiagnostics, line); }, text);
}

void Transcript::Release(const platform::ByteSink& diagnostics) {
  std::size_t begin = 0;
  for (const Piece& piece : pieces_) {
    const std::string_view bytes(text_.data() + begin, piece.end - begin);
    if (piece.destination == kDiagnostics) {
      diagnostics(bytes);
    } else {
      (void)platform::WriteConsole(piece.destination, bytes.data(), bytes.size());
    }
    begin = piece.end;
  }
  text_.clear();
  text_.shrink_to_fit();
  pieces_.clear();
}

std::string Transcript::TextFor(int handle) const {
  std::string text;
  std::size_t begin = 0;
  for (const Piece& piece : pieces_) {
    if (piece.destination == handle) text.append(text_, begin, piece.end - begin);
    begin = piece.end;
  }
  return text;
}

}  // namespace console
