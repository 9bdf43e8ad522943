// The builds of the keyword index and the date index.
#include "generator/search_index.h"

#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/index/contents.h"

namespace generator {
namespace {

using console::kOperatorConsole;
using console::kStandardOutput;

}  // namespace

IndexBuild::IndexBuild(GeneratorRun& run, IndexKind kind, std::size_t sortMemory)
    : names_(run.names),
      kind_(kind),
      files_(kind == IndexKind::kKeyword ? run.site.KeywordIndex() : run.site.DateIndex()),
      sortMemory_(sortMemory),
      quiet_(run.state.QuietMode),
      verbose_(run.state.VerboseMode && kind == IndexKind::kKeyword) {}

int IndexBuild::Begin() {
  bulk_.emplace(names_, files_.path, files_.temporaryPath, files_.runsPath, sortMemory_);
  if (bulk_->Start() == btindex::Result::kOk) return 0;
  ReportFailure("opening", bulk_->Failure());
  bulk_.reset();
  return -1;
}

void IndexBuild::Fill(const AreaFiles& area, console::Transcript* lines) {
  if (lines != nullptr) lines->PrintReport(kStandardOutput, area.report);
  if (!area.read) return;  // the reader's warning is all an unreadable area leaves
  if (kind_ == IndexKind::kKeyword) {
    FillKeywords(area, lines);
  } else {
    FillDates(area, lines);
  }
}

void IndexBuild::ShowFile(const maxbase::FileEntry& row, console::Transcript* lines) const {
  if (lines == nullptr || quiet_) return;
  if (verbose_) {
    lines->Print(kOperatorConsole, "%04lu Indexing %-12s Key %-30s\r",
                 static_cast<unsigned long>(counter_), row.name, row.name);
  } else if (counter_ % 20 == 0) {
    lines->Print(kOperatorConsole, "%04lu Indexing %-12s\r", static_cast<unsigned long>(counter_),
                 row.name);
  }
}

void IndexBuild::FillKeywords(const AreaFiles& area, console::Transcript* lines) {
  const std::vector<maxbase::FileEntry>& rows = area.table.rows;
  std::size_t word = 0;
  for (std::size_t f = 0; f < rows.size(); ++f) {
    const maxbase::FileEntry& row = rows[f];
    if (row.IsEmpty()) continue;
    ++counter_;
    ShowFile(row, lines);
    const std::int32_t fileRef =
        btindex::MakeFileRef(area.areaNumber, static_cast<std::uint16_t>(f));
    Add(row.name, fileRef);
    for (; word < area.wordRows.size() && area.wordRows[word] == f; ++word) {
      const std::string_view key = area.WordAt(word);
      // In verbose mode every key counts, whether the index takes it or already has it.
      if (verbose_) {
        ++counter_;
        if (lines != nullptr && !quiet_) {
          lines->Print(kOperatorConsole, "%04lu Indexing %-12s Key %-30.*s\r",
                       static_cast<unsigned long>(counter_), row.name, static_cast<int>(key.size()),
                       key.data());
        }
      }
      Add(key, fileRef);
    }
  }
}

void IndexBuild::FillDates(const AreaFiles& area, console::Transcript* lines) {
  const std::vector<maxbase::FileEntry>& rows = area.table.rows;
  for (std::size_t f = 0; f < rows.size(); ++f) {
    const maxbase::FileEntry& row = rows[f];
    if (row.IsEmpty()) continue;
    ++counter_;
    ShowFile(row, lines);
    btindex::DateKey key;
    btindex::FormatDateKey(console::UnpackDate(row.date), key);
    Add(std::string_view(key, btindex::kDateKeyLength),
        btindex::MakeFileRef(area.areaNumber, static_cast<std::uint16_t>(f)));
  }
}

void IndexBuild::EndFill() {
  output_.Print(kOperatorConsole, "%04lu %s indexed%-30s\r\n", static_cast<unsigned long>(counter_),
                verbose_ ? "keys" : "files", "");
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
  ++failures_;
  output_.Diagnose("index " + platform::ResolvePath(names_, files_.path) +
                   " is in place, but its folder could not be flushed: " +
                   platform::DescribePathFailure(failure));
  return -1;
}

// As a page that could not be written: the console names the index, the diagnostic stream adds
// the file the system refused and why, and the run counts it.
void IndexBuild::ReportFailure(const char* doing, const platform::PathFailure& failure) {
  ++failures_;
  output_.PrintMessage(kStandardOutput,
                       std::string("\aERROR: ") + doing + " output file " + files_.path + "\r\n",
                       failure);
}

}  // namespace generator
