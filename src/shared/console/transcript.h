// Console output held back: what work done ahead of its turn would have printed (a search index
// filled while the pages are still being written), console text and diagnostic lines in the order
// they were made, written out when the work's turn comes, so that the console reads as if the
// work had been done then.
//
// Results: nothing here fails; writing out reports nothing, as ConsolePrint's callers ignore it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/console/report.h"

namespace console {

class Transcript {
 public:
  // As ConsolePrint to the console handle, held back.
  void Print(int handle, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // As PrintMessage: the message for the console handle and its line for the diagnostic stream.
  void PrintMessage(int handle, std::string_view message,
                    const platform::PathFailure& failure = {});
  // As WriteReport: each message for the console handle, each note's line for the diagnostics.
  void PrintReport(int handle, const Report& report);
  // As Diagnose: a line of the program's own for the diagnostic stream.
  void Diagnose(std::string_view text);

  // Writes what is held, in order: console text to its handle, diagnostic lines to
  // `diagnostics`.
  void Write(const platform::ByteSink& diagnostics = platform::StandardError()) const;
  // Writes it, and holds nothing after.
  void Release(const platform::ByteSink& diagnostics = platform::StandardError());
  // The console text held for `handle`, for tests.
  std::string TextFor(int handle) const;

 private:
  static constexpr int kDiagnostics = -1;  // the destination of diagnostic lines
  struct Piece {
    int destination;  // a console handle, or kDiagnostics
    std::string text;
  };
  void Append(int destination, std::string_view bytes);

  std::vector<Piece> pieces_;  // in order
};

}  // namespace console
