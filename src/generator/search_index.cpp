#include "generator/search_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

#include "generator/listed_files.h"
#include "generator/run_state.h"
#include "platform/platform.h"
#include "shared/console/ascii.h"
#include "shared/console/console.h"
#include "shared/index/bulk_build.h"
#include "shared/index/index_api.h"

namespace generator {
namespace {

using console::ConsolePrint;
using console::kOperatorConsole;

// Words too common in BBS descriptions to find anything.
constexpr std::array<std::string_view, 50> kStopWords = {
    "1995", "1996", "all", "allows", "also", "and", "any", "application", "are", "based", "but",
    "can", "complete", "easy", "etc", "fast", "features", "file", "files", "for", "from",
    "includes", "into", "issue", "many", "more", "new", "not", "one", "program", "some", "subject",
    "system", "text", "that", "the", "them", "this", "under", "use", "using", "utility", "version",
    "very", "which", "will", "windows", "with", "you", "your"};

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A word of at most 16 characters in lower case as two numbers, the first character highest and
// zeros after the last. Every description word is looked up, and comparing numbers costs a
// fraction of comparing texts.
struct PackedWord {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  constexpr bool operator==(const PackedWord&) const = default;
};

constexpr PackedWord PackWord(std::string_view word) {
  PackedWord packed;
  for (std::size_t i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(i < word.size() ? console::ToLowerAscii(word[i]) : 0);
    (i < 8 ? packed.high : packed.low) |= static_cast<std::uint64_t>(c) << (8 * (7 - i % 8));
  }
  return packed;
}

constexpr std::size_t kLongestStopWord = 11;
static_assert(std::all_of(kStopWords.begin(), kStopWords.end(),
                          [](std::string_view w) { return w.size() <= kLongestStopWord; }));

// The stop words in an open-addressed table: a word is found, or found absent, at its hashed
// slot or a slot or two after it, without the mispredicted branches of a binary search.
constexpr std::size_t kStopWordSlots = 128;
static_assert(kStopWords.size() * 2 < kStopWordSlots);

constexpr std::size_t StopWordSlot(const PackedWord& word) {
  return static_cast<std::size_t>((word.high * 0x9e3779b97f4a7c15ULL) >> 57);
}

constexpr std::array<PackedWord, kStopWordSlots> kStopWordTable = [] {
  std::array<PackedWord, kStopWordSlots> table{};
  for (std::string_view word : kStopWords) {
    std::size_t slot = StopWordSlot(PackWord(word));
    while (table[slot].high != 0) slot = (slot + 1) % kStopWordSlots;
    table[slot] = PackWord(word);
  }
  return table;
}();

bool IsStopWord(std::string_view word) {
  if (word.size() > kLongestStopWord) return false;
  const PackedWord packed = PackWord(word);
  // An empty slot ends the search: no word packs to zeros.
  for (std::size_t slot = StopWordSlot(packed);; slot = (slot + 1) % kStopWordSlots) {
    if (kStopWordTable[slot] == packed) return true;
    if (kStopWordTable[slot].high == 0) return false;
  }
}

bool IsWordSeparator(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

// One index being built: the two names of its file, and the build that sorts and writes it.
struct IndexBuild {
  std::string finalName;
  std::string tempName;
  std::optional<btindex::BulkBuild> bulk;
};

IndexBuild keywordBuild;
IndexBuild dateBuild;

int BeginIndex(IndexBuild& build, const char* fileName) {
  build.finalName = std::string(Settings().HTMLPATH) + fileName;
  build.tempName = TemporaryIndexName(build.finalName);
  build.bulk.emplace(build.finalName, build.tempName, IndexRunsName(build.finalName),
                     btindex::IndexSortMemory());
  if (!build.bulk->IsOpen()) {
    build.bulk.reset();
    return -1;
  }
  return 0;
}

// The new file replaces the old one by a rename, never by a delete first, so that a search
// starting meanwhile finds one of the two complete files. A file that an entry, a write or its
// flush did not reach (a full disk) is incomplete: it is removed and the previous index stays in
// use.
int CommitIndex(IndexBuild& build) {
  const btindex::BulkBuild::Result result = build.bulk->Commit();
  build.bulk.reset();
  switch (result) {
    case btindex::BulkBuild::Result::kInPlace:
      return 0;
    case btindex::BulkBuild::Result::kNotCompleted:
      std::fprintf(stderr, "listora: index %s could not be completed; the previous one stays\n",
                   platform::ResolvePath(build.tempName).c_str());
      return -1;
    case btindex::BulkBuild::Result::kNotRenamed:
      std::fprintf(stderr, "listora: index %s could not be renamed to %s\n",
                   platform::ResolvePath(build.tempName).c_str(),
                   platform::ResolvePath(build.finalName).c_str());
      return -1;
    case btindex::BulkBuild::Result::kFolderNotFlushed:
      std::fprintf(stderr,
                   "listora: index %s is in place, but its folder could not be flushed: %s\n",
                   platform::ResolvePath(build.finalName).c_str(),
                   platform::DescribePathFailure(platform::LastPathFailure()).c_str());
      return -1;
  }
  return -1;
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

void AddKey(std::string_view key, std::int32_t fileRef) { keywordBuild.bulk->Add(key, fileRef); }

// Offers every word of the description, split at line ends, tabs and spaces.
void AddDescriptionWords(const maxbase::FileEntry& row, std::int32_t fileRef,
                         std::uint32_t& counter) {
  if (!row.description) return;
  const std::string_view text = *row.description;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsWordSeparator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !IsWordSeparator(text[end])) ++end;
    std::string_view word = text.substr(at, end - at);
    at = end;
    if (word.empty()) continue;
    std::size_t length = IsIndexWord(word);
    if (length == 0) continue;
    word = word.substr(0, length);
    if (Run().VerboseMode) PrintKeyProgress(++counter, row.name, word);
    AddKey(word, fileRef);
  }
}

}  // namespace

void FormatDateKey(const console::CalendarDate& date, char (&key)[9]) {
  auto put = [&key](int at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) {
      key[at + i] = static_cast<char>('0' + value % 10);
    }
  };
  put(0, date.year, 4);
  put(4, date.month, 2);
  put(6, date.day, 2);
  key[8] = '\0';
}

std::size_t IsIndexWord(std::string_view word) {
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.size() < kMinIndexWord || word.size() > kMaxIndexWord) return 0;
  if (!std::all_of(word.begin(), word.end(), IsAsciiAlnum)) return 0;
  if (IsStopWord(word)) return 0;
  return word.size();
}

std::string TemporaryIndexName(std::string_view finalName) {
  std::string name(finalName.substr(0, finalName.find('.')));
  return name + ".Tmp";
}

std::string IndexRunsName(std::string_view finalName) {
  std::string name(finalName.substr(0, finalName.find('.')));
  return name + ".Run";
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
    const std::int32_t fileRef = MakeFileRef(a, f);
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
    char key[9];
    FormatDateKey(console::UnpackDate(row.date), key);
    dateBuild.bulk->Add(std::string_view(key, 8), MakeFileRef(a, f));
  });
  PrintSummary(counter, "files");
}

int CommitDateIndex() { return CommitIndex(dateBuild); }

}  // namespace generator
