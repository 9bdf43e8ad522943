#include "shared/console/transcript.h"

#include <algorithm>
#include <cstdarg>

#include "shared/console/console.h"

namespace console {
namespace {

// Text is held in pieces of about this size: a long transcript (the progress lines of an index
// fill) grows a piece at a time instead of being copied into ever larger strings.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

void Transcript::Append(int destination, std::string_view bytes) {
  if (bytes.empty()) return;
  // Neighbours bound for the same place share a piece: a run of progress lines is one write.
  if (pieces_.empty() || pieces_.back().destination != destination ||
      pieces_.back().text.size() + bytes.size() > kPieceBytes) {
    pieces_.push_back(Piece{destination, {}});
    pieces_.back().text.reserve(std::min(kPieceBytes, std::max<std::size_t>(bytes.size(), 256)));
  }
  pieces_.back().text.append(bytes);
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

void Transcript::Write(const platform::ByteSink& diagnostics) const {
  for (const Piece& piece : pieces_) {
    if (piece.destination == kDiagnostics) {
      diagnostics(piece.text);
    } else {
      (void)platform::WriteConsole(piece.destination, piece.text.data(), piece.text.size());
    }
  }
}

void Transcript::Release(const platform::ByteSink& diagnostics) {
  Write(diagnostics);
  pieces_.clear();
  pieces_.shrink_to_fit();
}

std::string Transcript::TextFor(int handle) const {
  std::string text;
  for (const Piece& piece : pieces_) {
    if (piece.destination == handle) text += piece.text;
  }
  return text;
}

}  // namespace console
