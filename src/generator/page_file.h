// What every generated page shares: its local path in HTMLPATH, its replacement whole or not at
// all with the error messages when that fails, and the progress line of the page counter.
//
// Results: Finish answers whether the page is in place; the failure is reported and counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/run_state.h"
#include "platform/platform.h"
#include "shared/template/page_output.h"

namespace generator {

// HTMLPATH, the base name, the suffix (page number or nothing), ".", HTMLEXTENSION.
std::string PageFilePath(const config::Settings& settings, std::string_view baseName,
                         std::string_view suffix = {});

// One generated page, replaced whole or not at all: it is written to a temporary file beside it
// that takes the page's place only once every write and the close have succeeded, so a visitor
// never reads half a page, and a page that fails keeps its previous version with its old date,
// which the next run then finds outdated.
class PageFile {
 public:
  // Starts the page `path` (HTMLPATH and a name) of the run, its lines expanded by the run's
  // engine and collected in a buffer of `capacity` bytes (tmpl::PageOutput). When its file
  // cannot be created, and for a name that holds a directory separator, prints the "opening
  // output file" error and counts it in the run's WriteFailures: the page is not open.
  PageFile(GeneratorRun& run, const std::string& path, std::size_t capacity);

  bool IsOpen() const { return file_.IsOpen(); }
  tmpl::PageOutput& Output() { return output_; }
  // Counts the page in PageCount and shows its "Writing" progress line.
  void Count();
  // Puts the written page in place. When a write, the close or the rename failed, prints the
  // "writing output file" error, counts it in WriteFailures, takes the page out of PageCount
  // again, and yields false: the previous page stays as it was.
  [[nodiscard]] bool Finish();

 private:
  GeneratorRun& run_;
  std::string path_;
  platform::Replacement file_;
  tmpl::PageOutput output_;
  bool counted_ = false;
};

// Prints "%04lu <verb> <path in title case>" ending in a bare CR, unless QuietMode is set.
void PrintProgress(const RunState& state, const char* verb, unsigned long number,
                   const std::string& path);

// ---- The steps of a page, for pages written by one thread and put in place by another -------

// The replacement of the page `path` (HTMLPATH and a name): not open when its temporary file
// cannot be created (Failure says why), nor for a name that holds a directory separator, which
// has no host path to report.
platform::Replacement StartPageFile(platform::FolderNames& names, const config::Settings& settings,
                                    const std::string& path);
// Counts a page in PageCount and shows its "Writing" progress line.
void CountPage(RunState& state, const std::string& path);
// Prints the "opening output file" error of a page that could not be created, with its line on
// standard error, and counts it in WriteFailures.
void ReportPageNotCreated(RunState& state, const std::string& path,
                          const platform::PathFailure& failure);
// Prints the "writing output file" error of a page that could not be put in place, likewise, and
// takes it out of PageCount again when it was `counted` there.
void ReportPageNotWritten(RunState& state, const std::string& path,
                          const platform::PathFailure& failure, bool counted);

}  // namespace generator
