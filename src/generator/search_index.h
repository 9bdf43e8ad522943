// The two search indexes the generator builds after its pages: the keyword index (every listed
// file under its name and under each usable word of its description) and the date index (every
// listed file under its date). Each is built from scratch under a temporary name and then renamed
// over the previous file, so a search always opens a complete index, old or new. What the keys
// and values are is in shared/index/contents.h.
//
// A build takes the listed areas one at a time as they were read, in table order, and holds its
// console lines (the progress and summary lines, what the reading of an area reported, its own
// errors) in transcripts, so that it can be filled while the pages are still being written and
// its lines still come where a build after the pages prints them. The lines of the fill are the
// same for both indexes but in verbose mode, so that one build's may stand for the other's.
//
// Results: Begin and Commit give 0, or -1 when the index was not built (the previous one stays)
// or its folder not flushed; either failure is said in the transcript and counted in Failures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/listed_files.h"
#include "generator/run_state.h"
#include "shared/console/transcript.h"
#include "shared/index/bulk_build.h"

namespace generator {

enum class IndexKind { kKeyword, kDate };

// One search index being built for a run: the entries sorted in a share of the index memory
// (LISTORA_INDEX_CACHE), the file under its temporary name, and the run files of the sort. A
// build given up before its commit removes its files. Begin, Commit and Failures belong to the
// thread that made it; Fill and EndFill may run in another, one call at a time.
class IndexBuild {
 public:
  // The build of the run's keyword index (SEARCHINDEXFILE) or date index (FINDINDEXFILE), which
  // sorts in `sortMemory` bytes. The run's folder names must outlive it.
  IndexBuild(GeneratorRun& run, IndexKind kind, std::size_t sortMemory);
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;

  IndexKind Kind() const { return kind_; }
  const site::IndexFiles& Files() const { return files_; }

  // BeginKeywordIndex, BeginDateIndex: creates the temporary file: 0, or -1 with nothing built,
  // said as for a page: "opening output file" on the console and standard error.
  [[nodiscard]] int Begin();
  // One area of FillKeywordIndex, FillDateIndex (after Begin gave 0), in table order: the entries
  // of its files when it could be read, and into `lines`, unless it is null, what its reading
  // reported and the progress lines. The keyword index takes the words set apart from the
  // descriptions.
  void Fill(const AreaFiles& area, console::Transcript* lines);
  // The summary line that ends the fill.
  void EndFill();
  // CommitKeywordIndex, CommitDateIndex: sorts what was offered, writes the file, flushes it and
  // puts it in place, then flushes its folder: 0, or -1 when the new index could not be
  // completed or renamed (the previous one stays and the temporary file is removed; "writing
  // output file" on the console and standard error) or the folder not flushed (the new one is
  // in place; said on standard error).
  [[nodiscard]] int Commit();

  // The lines held for the console apart from those of the fill: Begin's error, or the summary
  // line and Commit's errors.
  console::Transcript& Output() { return output_; }
  // The index files not written or not put in place (0 or 1), for the run's WriteFailures.
  std::uint32_t Failures() const { return failures_; }

 private:
  void Add(std::string_view key, std::int32_t fileRef) { bulk_->Add(key, fileRef); }
  void FillKeywords(const AreaFiles& area, console::Transcript* lines);
  void FillDates(const AreaFiles& area, console::Transcript* lines);
  // The progress line of a file, every twentieth in normal mode.
  void ShowFile(const maxbase::FileEntry& row, console::Transcript* lines) const;
  void ReportFailure(const char* doing, const platform::PathFailure& failure);

  platform::FolderNames& names_;
  IndexKind kind_;
  site::IndexFiles files_;
  std::size_t sortMemory_;
  bool quiet_;
  bool verbose_;
  std::uint32_t counter_ = 0;  // files entered, or keys in verbose mode for the keyword index
  console::Transcript output_;
  std::uint32_t failures_ = 0;
  std::optional<btindex::BulkBuild> bulk_;
};

}  // namespace generator
