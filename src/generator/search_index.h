// The two search indexes the generator builds after its pages: the keyword index (every listed
// file under its name and under each usable word of its description) and the date index (every
// listed file under its date). Each is built from scratch under a temporary name and then renamed
// over the previous file, so a search always opens a complete index, old or new. What the keys
// and values are is in shared/index/contents.h.
//
// Results: Begin and Commit give 0, or -1 when the index was not built (the previous one stays).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "generator/run_state.h"
#include "shared/index/index_api.h"
#include "shared/index/key_batch.h"

namespace generator {

// The final name cut at its first '.' (directory part included) with ".Tmp" appended; the whole
// name with ".Tmp" appended when it has no '.'.
std::string TemporaryIndexName(std::string_view finalName);

// One search index being built for a run: the index engine, started for this build alone, the
// file under its temporary name, and the entries not yet entered. A build given up before its
// commit stops its engine and removes its file.
class IndexBuild {
 public:
  explicit IndexBuild(GeneratorRun& run) : run_(run) {}
  IndexBuild(const IndexBuild&) = delete;
  IndexBuild& operator=(const IndexBuild&) = delete;
  ~IndexBuild();

  GeneratorRun& Run() { return run_; }
  // Starts the engine and creates the temporary file for HTMLPATH and `fileName`: 0, or -1 with
  // nothing built.
  [[nodiscard]] int Begin(const char* fileName);
  // Keeps the entry for the index (after Begin gave 0).
  void Add(std::string_view key, std::int32_t fileRef) { batch_->Add(key, fileRef); }
  // Enters what is kept, closes the file, stops the engine and puts the file in place: 0, or -1
  // when the new index could not be completed or renamed (said on standard error; the previous
  // one stays and the temporary file is removed).
  [[nodiscard]] int Commit();

 private:
  GeneratorRun& run_;
  std::string finalName_;
  std::string temporaryName_;
  btindex::IndexHandle* handle_ = nullptr;
  std::optional<btindex::KeyBatch> batch_;
};

// The keyword index: Begin starts the build of SEARCHINDEXFILE; Fill enters every key and prints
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
