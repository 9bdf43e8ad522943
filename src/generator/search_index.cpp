#include "generator/search_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "generator/listed_files.h"
#include "generator/run_state.h"
#include "platform/platform.h"
#include "shared/console/console.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/index/key_batch.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kOperatorConsole;

// One index being built: the engine's handle, the two names of its file, and the entries not
// yet entered.
struct IndexBuild {
  btindex::IndexHandle* handle = nullptr;
  std::string finalName;
  std::string tempName;
  std::optional<btindex::KeyBatch> batch;
};

IndexBuild keywordBuild;
IndexBuild dateBuild;

int BeginIndex(IndexBuild& build, const char* fileName) {
  build.finalName = std::string(Settings().HTMLPATH) + fileName;
  build.tempName = TemporaryIndexName(build.finalName);
  if (btindex::IndexStartup() != 0) return -1;
  build.handle = btindex::IndexCreate(build.tempName.c_str());
  if (build.handle == nullptr) {
    btindex::IndexShutdown();
    return -1;
  }
  build.batch.emplace(build.handle);
  return 0;
}

// The new file replaces the old one by a rename, never by a delete first, so that a search
// starting meanwhile finds one of the two complete files. A file that an entry or its close did
// not reach (a full disk) is incomplete: it is removed and the previous index stays in use.
int CommitIndex(IndexBuild& build) {
  build.batch->Flush();
  const bool entered = !build.batch->Failed();
  build.batch.reset();
  const bool closed = btindex::IndexClose(build.handle) == 1;
  build.handle = nullptr;
  btindex::IndexShutdown();
  if (!entered || !closed) {
    std::fprintf(stderr, "listora: index %s could not be completed; the previous one stays\n",
                 platform::ResolvePath(build.tempName).c_str());
    platform::DeleteFile(build.tempName);
    return -1;
  }
  if (!platform::MoveFile(build.tempName, build.finalName)) {
    std::fprintf(stderr, "listora: index %s could not be renamed to %s\n",
                 platform::ResolvePath(build.tempName).c_str(),
                 platform::ResolvePath(build.finalName).c_str());
    return -1;
  }
  return 0;
}

void PrintFileProgress(std::uint32_t counter, const char* fileName) {
  if (!Run().QuietMode && counter % 20 == 0) {
    ConsolePrint(kOperatorConsole, "%04lu Indexing %-12s\r", static_cast<unsigned long>(counter),
                 fileName);
  }
}

void PrintKeyProgress(std::uint32_t counter, const char* fileName, std::string_view key) {
  if (!Run().QuietMode) {
    ConsolePrint(kOperatorConsole, "%04lu Indexing %-12s Key %-30.*s\r",
                 static_cast<unsigned long>(counter), fileName, static_cast<int>(key.size()),
                 key.data());
  }
}

void PrintSummary(std::uint32_t counter, const char* what) {
  ConsolePrint(kOperatorConsole, "%04lu %s indexed%-30s\r\n", static_cast<unsigned long>(counter),
               what, "");
}

void AddKey(std::string_view key, std::int32_t fileRef) { keywordBuild.batch->Add(key, fileRef); }

// Offers every word of the description, split at line ends, tabs and spaces.
void AddDescriptionWords(const maxbase::FileEntry& row, std::int32_t fileRef,
                         std::uint32_t& counter) {
  if (!row.description) return;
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
    if (Run().VerboseMode) PrintKeyProgress(++counter, row.name, word);
    AddKey(word, fileRef);
  }
}

}  // namespace

std::string TemporaryIndexName(std::string_view finalName) {
  std::string name(finalName.substr(0, finalName.find('.')));
  return name + ".Tmp";
}

int BeginKeywordIndex() { return BeginIndex(keywordBuild, Settings().SEARCHINDEXFILE); }

void FillKeywordIndex() {
  const bool verbose = Run().VerboseMode;
  std::uint32_t counter = 0;
  ForEachListedFile(maxbase::ReadAreaFiles, [&](std::uint16_t a, std::uint16_t f,
                                                const maxbase::FileEntry& row) {
    ++counter;
    if (verbose) {
      PrintKeyProgress(counter, row.name, row.name);
    } else {
      PrintFileProgress(counter, row.name);
    }
    const std::int32_t fileRef = btindex::MakeFileRef(a, f);
    AddKey(row.name, fileRef);
    AddDescriptionWords(row, fileRef, counter);
  });
  PrintSummary(counter, verbose ? "keys" : "files");
}

int CommitKeywordIndex() { return CommitIndex(keywordBuild); }

int BeginDateIndex() { return BeginIndex(dateBuild, Settings().FINDINDEXFILE); }

void FillDateIndex() {
  std::uint32_t counter = 0;
  // The date index needs no description: FILES.DMP is not read.
  ForEachListedFile(maxbase::ReadAreaFileSizes, [&](std::uint16_t a, std::uint16_t f,
                                                    const maxbase::FileEntry& row) {
    PrintFileProgress(++counter, row.name);
    btindex::DateKey key;
    btindex::FormatDateKey(console::UnpackDate(row.date), key);
    dateBuild.batch->Add(std::string_view(key, btindex::kDateKeyLength), btindex::MakeFileRef(a, f));
  });
  PrintSummary(counter, "files");
}

int CommitDateIndex() { return CommitIndex(dateBuild); }

}  // namespace generator
