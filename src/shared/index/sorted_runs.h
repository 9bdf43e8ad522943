// Index entries put in index order within a fixed amount of memory, for building an index from
// entries offered in any order. A run holds each distinct key once with the values offered under
// it; a run that fills the memory is sorted and written to a temporary file beside the index as
// each key followed by its values, and at the end the runs are merged into one stream (the last
// pass over many runs in two threads, each merging half of them, while the caller takes the
// stream). Each
// (key, value) comes out once, and all entries of a key are spelled as the key was first offered
// with its smallest value: the spelling an index gives a run of equal keys.
// Keys compare as BtDefaultCompare compares them; values as signed numbers.
//
// Results (result.h): kOk when done, kFailed when not; once kFailed, the sort has failed for good
// (Failed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/index/result.h"

namespace btindex {

// The longest key an index can hold with its largest node size.
inline constexpr std::size_t kLongestSortedKey = 32767;
// Memory below the first is taken as that much, a run must hold a few entries; above the second
// as that much, since a run numbers its bytes in 32 bits.
inline constexpr std::size_t kMinimumRunMemory = 1024;
inline constexpr std::size_t kMaximumRunMemory = std::size_t{1} << 31;

// A key's first 15 bytes in lower case and its length, as two numbers that order nearly every
// pair of keys as the index does (sorted_runs.cpp says how).
struct SortPrefix {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const SortPrefix&) const = default;
};

class SortedRuns {
 public:
  // Runs of at most `memoryBytes`. The temporary file `spillPath` (a local path, looked up
  // through `names`, which must outlive the sort) is made only when a second run is needed, and
  // is removed by the destructor.
  SortedRuns(platform::FolderNames& names, std::string spillPath, std::size_t memoryBytes);
  SortedRuns(const SortedRuns&) = delete;
  SortedRuns& operator=(const SortedRuns&) = delete;
  ~SortedRuns();

  // Keeps the entry: kOk, or kFailed once the sort has failed (a run that could not be written,
  // a key longer than kLongestSortedKey or than the memory holds); nothing is kept after that.
  [[nodiscard]] Result Add(std::string_view key, std::int32_t value);
  // Ends the offering and readies the first entry: kOk, or kFailed when the sort has failed.
  [[nodiscard]] Result Finish();
  // After Finish, the next entry in index order: kOk with its key (valid until the next call)
  // and value, kEnd after the last one, or kFailed.
  [[nodiscard]] Result Next(std::string_view* key, std::int32_t* value);
  bool Failed() const { return failed_; }
  // Runs written to the temporary file so far; 0 while every entry fits in memory.
  int SpilledRuns() const { return spilledRuns_; }

  // What a run holds in its memory: an eighth goes to the table of its keys, and the rest holds
  // kBytesPerEntry for each entry (half of it room to sort in) and kBytesPerKey and its bytes for
  // each distinct key.
  static constexpr std::size_t kBytesPerEntry = 16;
  static constexpr std::size_t kBytesPerKey = 32;

 private:
  struct Group;
  struct Run {
    std::uint64_t offset;  // in the temporary file
    std::uint64_t bytes;
  };
  class RunReader;
  class Merge;
  class HalvesMerge;

  char* Memory() const { return reinterpret_cast<char*>(memory_.get()); }
  Group& GroupAt(std::uint32_t offset) const;
  std::uint64_t* Entries() const;
  std::uint32_t* Slots() const;
  [[nodiscard]] bool Keep(std::string_view key, std::int32_t value);
  [[nodiscard]] bool EndOffering();
  [[nodiscard]] bool TakeNext(std::string_view* key, std::int32_t* value);
  void StartRun();
  // The slot of the key's group, or of the empty slot where it would go; `found` says which.
  std::size_t FindSlot(std::string_view key, const SortPrefix& prefix, bool* found) const;
  [[nodiscard]] bool AddGroup(std::size_t slot, std::string_view key, const SortPrefix& prefix,
                              std::int32_t value);
  void SortRun();
  [[nodiscard]] bool SpillRun();
  [[nodiscard]] bool MergeUntilOnePassIsEnough();
  [[nodiscard]] bool WriteBytes(const void* bytes, std::size_t count);
  [[nodiscard]] bool WriteKey(const char* key, std::size_t length, std::uint32_t count,
                              std::uint64_t* countAt);
  [[nodiscard]] bool PatchCount(std::uint64_t countAt, std::uint32_t count);
  [[nodiscard]] bool FlushWrites();
  bool Fail();

  platform::FolderNames& names_;
  std::string spillPath_;
  std::size_t memoryBytes_;
  // The run: the key table at the bottom, entries above it growing up, key groups (each with its
  // key's bytes) growing down from the top. Sorting reuses the table for the keys' order.
  std::unique_ptr<std::uint64_t[]> memory_;
  std::size_t slotCount_;
  std::size_t entryCount_ = 0;
  std::size_t groupCount_ = 0;
  std::size_t groupsStart_ = 0;  // byte offset of the lowest group
  std::size_t nextEntry_ = 0;
  bool failed_ = false;
  bool finished_ = false;

  // The temporary file and what was written to it.
  platform::File spill_;
  std::optional<platform::RemovedOnSignal> spillGuard_;
  platform::File spillReader_;
  std::uint64_t spillSize_ = 0;    // bytes in the file
  std::vector<char> writeBuffer_;  // bytes not yet written, the first `written_`
  std::size_t written_ = 0;
  std::vector<Run> runs_;  // in the order their entries were offered
  int spilledRuns_ = 0;
  std::unique_ptr<Merge> merge_;
  std::unique_ptr<HalvesMerge> halves_;  // in place of merge_ for the last pass over many runs
  bool inKey_ = false;
};

}  // namespace btindex
