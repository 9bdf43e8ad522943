// What every generated page shares: its local path in HTMLPATH, buffered output of its expanded
// template lines, its replacement whole or not at all with the error messages when that fails,
// and the progress line of the page counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/template/template.h"

namespace generator {

// HTMLPATH, the base name, the suffix (page number or nothing), ".", HTMLEXTENSION.
std::string PageFilePath(std::string_view baseName, std::string_view suffix = {});

// Expanded template lines on their way to an open file, which must outlive this. The lines are
// expanded one at a time and collected in a buffer of the given capacity (0: each line is
// written at once), so that a listing page costs a few writes rather than one per line; a buffer
// with room for a line buffer's worth of text takes the lines straight from the engine, a smaller
// one takes copies from the line buffer. The writers go on after a failed write: the file keeps
// it (File::WriteError) for whoever finishes the page.
class PageOutput {
 public:
  PageOutput(platform::File& file, std::size_t capacity);
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;
  ~PageOutput() { Flush(); }

  // Expands one template line for the AreaTable and FileTable rows and adds what is left of it.
  void WriteLine(const char* templateLine, std::uint16_t areaIndex, std::uint16_t fileIndex);
  void WriteList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                 std::uint16_t fileIndex);
  // As WriteList, for lines prepared once for many rows.
  void WritePrepared(const std::vector<tmpl::PreparedLine>& lines, std::uint16_t areaIndex,
                     std::uint16_t fileIndex);
  // Adds fixed text as it is, without the template engine.
  void WriteText(std::string_view text);
  // Writes what is collected.
  void Flush();

 private:
  // Where the next line is expanded straight into the buffer (written out first when a line
  // buffer's worth of room is not left), or nullptr when the buffer is too small for that.
  char* LineRoom();

  platform::File& file_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

// One generated page, replaced whole or not at all: it is written to a temporary file beside it
// that takes the page's place only once every write and the close have succeeded, so a visitor
// never reads half a page, and a page that fails keeps its previous version with its old date,
// which the next run then finds outdated.
class PageFile {
 public:
  // Starts the page `path` (HTMLPATH and a name), output buffered as PageOutput says. When its
  // file cannot be created, and for a name that holds a directory separator, prints the
  // "opening output file" error and counts it in the run's WriteFailures: the page is not open.
  PageFile(const std::string& path, std::size_t capacity);

  bool IsOpen() const { return file_.IsOpen(); }
  PageOutput& Output() { return output_; }
  // Counts the page in PageCount and shows its "Writing" progress line.
  void Count();
  // Puts the written page in place. When a write, the close or the rename failed, prints the
  // "writing output file" error, counts it in WriteFailures, takes the page out of PageCount
  // again, and yields false: the previous page stays as it was.
  [[nodiscard]] bool Finish();

 private:
  std::string path_;
  platform::Replacement file_;
  PageOutput output_;
  bool counted_ = false;
};

// Prints "%04lu <verb> <path in title case>" ending in a bare CR, unless QuietMode is set.
void PrintProgress(const char* verb, unsigned long number, const std::string& path);

}  // namespace generator
