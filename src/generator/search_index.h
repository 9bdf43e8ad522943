// The two search indexes the generator builds after its pages: the keyword index (every listed
// file under its name and under each usable word of its description) and the date index (every
// listed file under its date). Each is built from scratch under a temporary name and then renamed
// over the previous file, so a search always opens a complete index, old or new. What the keys
// and values are is in shared/index/contents.h.
//
// Results: Begin and Commit give 0, or -1 when the index was not built (the previous one stays)
// or its folder not flushed; either failure is reported and counted in the run's WriteFailures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/run_state.h"
#include "shared/index/bulk_build.h"

namespace generator {

// One search index being built for a run: the entries sorted in the index memory
// (LISTORA_INDEX_CACHE), the file under its temporary name, and the run files of the sort. A
// build given up before its commit removes its files.
class IndexBuild {
 public:
  explicit IndexBuild(GeneratorRun& run) : run_(run) {}
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;

  GeneratorRun& Run() { return run_; }
  // Creates the temporary file of the index at `files` (one of the site's): 0, or -1 with nothing
  // built, said as for a page: "opening output file" on the console and standard error.
  [[nodiscard]] int Begin(const site::IndexFiles& files);
  // Offers the entry for the index (after Begin gave 0).
  void Add(std::string_view key, std::int32_t fileRef) { bulk_->Add(key, fileRef); }
  // Sorts what was offered, writes the file, flushes it and puts it in place, then flushes its
  // folder: 0, or -1 when the new index could not be completed or renamed (the previous one
  // stays and the temporary file is removed; "writing output file" on the console and standard
  // error) or the folder not flushed (the new one is in place; said on standard error).
  [[nodiscard]] int Commit();

 private:
  void ReportFailure(const char* doing, const platform::PathFailure& failure);

  GeneratorRun& run_;
  site::IndexFiles files_;
  std::optional<btindex::BulkBuild> bulk_;
};

// The keyword index: Begin starts the build of SEARCHINDEXFILE; Fill offers every key and prints
// the progress and summary lines on the operator's console; Commit puts it in place. Fill and
// Commit only after Begin gave 0.
[[nodiscard]] int BeginKeywordIndex(IndexBuild& build);
void FillKeywordIndex(IndexBuild& build);
[[nodiscard]] int CommitKeywordIndex(IndexBuild& build);

// The date index (FINDINDEXFILE): the same three steps.
[[nodiscard]] int BeginDateIndex(IndexBuild& build);
void FillDateIndex(IndexBuild& build);
[[nodiscard]] int CommitDateIndex(IndexBuild& build);

}  // namespace generator
