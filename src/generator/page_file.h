// What every generated page shares: its local path in HTMLPATH, the creation of its file with the
// error message when that fails, buffered output of its expanded template lines, and the progress
// line of the page counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace generator {

// HTMLPATH, the base name, the suffix (page number or nothing), ".", HTMLEXTENSION.
std::string PageFilePath(std::string_view baseName, std::string_view suffix = {});

// Creates or replaces the page file `path` (HTMLPATH and a name); on failure, and for a name that
// holds a directory separator, prints the "opening output file" error, counts it in the run's
// WriteFailures and returns a file that is not open.
platform::File CreatePageFile(const std::string& path);

// A page file being written. Template lines are expanded one at a time and collected in a buffer
// of the given capacity (0: each line is written at once), so that a listing page costs a few
// writes rather than one per line; a buffer with room for a line buffer's worth of text takes
// the lines straight from the engine, a smaller one takes copies from the line buffer. Write errors are not
// reported: the page writers go on with the next line, as with an unbuffered file.
class PageOutput {
 public:
  PageOutput(platform::File file, std::size_t capacity);
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;
  ~PageOutput() { Close(); }

  bool IsOpen() const { return file_.IsOpen(); }
  // Expands one template line for the AreaTable and FileTable rows and adds what is left of it.
  void WriteLine(const char* templateLine, std::uint16_t areaIndex, std::uint16_t fileIndex);
  void WriteList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                 std::uint16_t fileIndex);
  // Adds fixed text as it is, without the template engine.
  void WriteText(std::string_view text);
  // Writes what is collected and closes the file.
  void Close();

 private:
  void Flush();

  platform::File file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// Prints "%04lu <verb> <path in title case>" ending in a bare CR, unless QuietMode is set.
void PrintProgress(const char* verb, unsigned long number, const std::string& path);

// Counts a written page in PageCount and shows its "Writing" progress line.
void CountWrittenPage(const std::string& path);

}  // namespace generator
