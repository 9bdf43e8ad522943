// The builds of the keyword index and the date index.
#include "generator/search_index.h"

#include "generator/listed_files.h"
#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kOperatorConsole;

void PrintFileProgress(const RunState& state, std::uint32_t counter, const char* fileName) {
  if (!state.QuietMode && counter % 20 == 0) {
    ConsolePrint(kOperatorConsole, "%04lu Indexing %-12s\r", static_cast<unsigned long>(counter),
                 fileName);
  }
}

void PrintKeyProgress(const RunState& state, std::uint32_t counter, const char* fileName,
                      std::string_view key) {
  if (!state.QuietMode) {
    ConsolePrint(kOperatorConsole, "%04lu Indexing %-12s Key %-30.*s\r",
                 static_cast<unsigned long>(counter), fileName, static_cast<int>(key.size()),
                 key.data());
  }
}

void PrintSummary(std::uint32_t counter, const char* what) {
  ConsolePrint(kOperatorConsole, "%04lu %s indexed%-30s\r\n", static_cast<unsigned long>(counter),
               what, "");
}

// Offers every word of the description, split at line ends, tabs and spaces.
void AddDescriptionWords(IndexBuild& build, const maxbase::FileEntry& row, std::int32_t fileRef,
                         std::uint32_t& counter) {
  if (!row.description) return;
  const RunState& state = build.Run().state;
  const std::string_view text = *row.description;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && btindex::IsWordSeparator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
    std::string_view word = text.substr(at, end - at);
    at = end;
    if (word.empty()) continue;
    std::size_t length = btindex::IsIndexWord(word);
    if (length == 0) continue;
    word = word.substr(0, length);
    if (state.VerboseMode) PrintKeyProgress(state, ++counter, row.name, word);
    build.Add(word, fileRef);
  }
}

}  // namespace

int IndexBuild::Begin(const site::IndexFiles& files) {
  files_ = files;
  bulk_.emplace(run_.names, files.path, files.temporaryPath, files.runsPath,
                btindex::IndexSortMemory());
  if (bulk_->Start() == btindex::Result::kOk) return 0;
  ReportFailure("opening", bulk_->Failure());
  bulk_.reset();
  return -1;
}

// The new file replaces the old one by a rename, never by a delete first, so that a search
// starting meanwhile finds one of the two complete files. A file that an entry, a write or its
// flush did not reach (a full disk) is incomplete: it is removed and the previous index stays in
// use.
int IndexBuild::Commit() {
  const btindex::Result result = bulk_->Commit();
  const btindex::BulkBuild::Shortfall shortfall = bulk_->WhatFailed();
  const platform::PathFailure failure = bulk_->Failure();
  bulk_.reset();
  if (result == btindex::Result::kOk) return 0;
  if (shortfall != btindex::BulkBuild::Shortfall::kFolderNotFlushed) {
    ReportFailure("writing", failure);
    return -1;
  }
  ++run_.state.WriteFailures;
  console::Diagnose("index " + platform::ResolvePath(run_.names, files_.path) +
                    " is in place, but its folder could not be flushed: " +
                    platform::DescribePathFailure(failure));
  return -1;
}

// As a page that could not be written: the console names the index, the diagnostic stream adds
// the file the system refused and why, and the run counts it.
void IndexBuild::ReportFailure(const char* doing, const platform::PathFailure& failure) {
  ++run_.state.WriteFailures;
  console::PrintMessage(console::kStandardOutput,
                        std::string("\aERROR: ") + doing + " output file " + files_.path + "\r\n",
                        failure);
}

int BeginKeywordIndex(IndexBuild& build) { return build.Begin(build.Run().site.KeywordIndex()); }

void FillKeywordIndex(IndexBuild& build) {
  GeneratorRun& run = build.Run();
  const bool verbose = run.state.VerboseMode;
  std::uint32_t counter = 0;
  ForEachListedFile(run, maxbase::ReadAreaFiles,
                    [&](std::uint16_t a, std::uint16_t f, const maxbase::FileEntry& row) {
                      ++counter;
                      if (verbose) {
                        PrintKeyProgress(run.state, counter, row.name, row.name);
                      } else {
                        PrintFileProgress(run.state, counter, row.name);
                      }
                      const std::int32_t fileRef = btindex::MakeFileRef(a, f);
                      build.Add(row.name, fileRef);
                      AddDescriptionWords(build, row, fileRef, counter);
                    });
  PrintSummary(counter, verbose ? "keys" : "files");
}

int CommitKeywordIndex(IndexBuild& build) { return build.Commit(); }

int BeginDateIndex(IndexBuild& build) { return build.Begin(build.Run().site.DateIndex()); }

void FillDateIndex(IndexBuild& build) {
  GeneratorRun& run = build.Run();
  std::uint32_t counter = 0;
  // The date index needs no description: FILES.DMP is not read.
  ForEachListedFile(run, maxbase::ReadAreaFileSizes,
                    [&](std::uint16_t a, std::uint16_t f, const maxbase::FileEntry& row) {
                      PrintFileProgress(run.state, ++counter, row.name);
                      btindex::DateKey key;
                      btindex::FormatDateKey(console::UnpackDate(row.date), key);
                      build.Add(std::string_view(key, btindex::kDateKeyLength),
                                btindex::MakeFileRef(a, f));
                    });
  PrintSummary(counter, "files");
}

int CommitDateIndex(IndexBuild& build) { return build.Commit(); }

}  // namespace generator
