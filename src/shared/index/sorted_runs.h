// Index entries put in index order within a fixed amount of memory, for building an index from
// entries offered in any order. Entries are collected in a run; a run that fills the memory is
// sorted and written to a temporary file beside the index, and at the end the runs are merged
// into one stream. Each (key, value) comes out once, spelled as it was offered first.
// Keys compare as BtDefaultCompare compares them; ties by value as a signed number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace btindex {

// The longest key an index can hold with its largest node size.
inline constexpr std::size_t kLongestSortedKey = 32767;
// Memory below this is taken as this much: a run must hold a few entries.
inline constexpr std::size_t kMinimumRunMemory = 1024;

class SortedRuns {
 public:
  // Runs of at most `memoryBytes` (keys and their bookkeeping). The temporary file `spillPath`
  // (a local path) is made only when a second run is needed, and is removed by the destructor.
  SortedRuns(std::string spillPath, std::size_t memoryBytes);
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;
  ~SortedRuns();

  // Keeps the entry: true, or false once the sort has failed (a run that could not be written,
  // a key longer than kLongestSortedKey or than the memory holds); nothing is kept after that.
  [[nodiscard]] bool Add(std::string_view key, std::int32_t value);
  // Ends the offering and readies the first entry: true, or false when the sort has failed.
  [[nodiscard]] bool Finish();
  // After Finish, the next entry in index order: true with its key (valid until the next call)
  // and value, false at the end or on failure (Failed says which).
  [[nodiscard]] bool Next(std::string_view* key, std::int32_t* value);
  bool Failed() const { return failed_; }
  // Runs written to the temporary file so far; 0 while every entry fits in memory.
  int SpilledRuns() const { return spilledRuns_; }

  // What one entry costs in memory besides its key, for callers that size a run.
  static constexpr std::size_t kEntryOverhead = 26;

 private:
  struct Item;
  struct Run {
    std::uint64_t offset;  // in the temporary file
    std::uint64_t bytes;
  };
  class RunReader;
  class Merge;
  class Previous;

  bool Fits(std::size_t recordBytes) const;
  void SortAndDropRepeats();
  [[nodiscard]] bool SpillRun();
  [[nodiscard]] bool MergeUntilOnePassIsEnough();
  [[nodiscard]] bool WriteRecord(const char* key, std::size_t length, std::int32_t value);
  [[nodiscard]] bool FlushWrites();
  bool Fail();

  std::string spillPath_;
  std::size_t memoryBytes_;
  std::unique_ptr<std::byte[]> memory_;  // items from the bottom, key records from the top
  std::size_t itemCount_ = 0;
  std::size_t keysStart_;  // byte offset of the lowest key record
  std::size_t nextItem_ = 0;
  bool failed_ = false;
  bool finished_ = false;

  // The temporary file and what was written to it.
  platform::File spill_;
  std::optional<platform::RemovedOnSignal> spillGuard_;
  platform::File spillReader_;
  std::uint64_t spillSize_ = 0;
  std::vector<char> writeBuffer_;  // records not yet written, the first `written_` bytes
  std::size_t written_ = 0;
  std::vector<Run> runs_;  // in the order their entries were offered
  int spilledRuns_ = 0;
  std::unique_ptr<Merge> merge_;
  std::unique_ptr<Previous> previous_;  // the entry Next gave last
};

}  // namespace btindex
