// A search index file built whole with the programs' settings (4096-byte nodes, the default key
// order) from entries offered in any order: the entries are sorted in runs of bounded memory
// (runs that do not fit spilled to a temporary file beside the index), written bottom-up into the
// index's temporary file, which is flushed to disk, renamed over the final file, and its folder
// flushed after. Until the rename the final file stays as it was, and no temporary file outlives
// the build, however it ends.
//
// Results: Commit says how far the build got (BulkBuild::Result); nothing else fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/index/sorted_runs.h"

namespace btindex {

class BulkBuild {
 public:
  enum class Result {
    kInPlace,           // the new index replaced the final file and reached the disk
    kNotCompleted,      // an entry, a write, the flush or the close failed: the file is removed
    kNotRenamed,        // complete, but it could not be renamed: the file is removed
    kFolderNotFlushed,  // in place, but the rename may not outlast a crash
  };

  // Creates the temporary file `temporaryPath` for `finalPath` (emptying one that a stopped run
  // left, unless another process holds it), with runs of `sortMemory` bytes spilled to
  // `runsPath`. See IsOpen.
  BulkBuild(std::string finalPath, std::string temporaryPath, std::string runsPath,
            std::size_t sortMemory);
  BulkBuild(const BulkBuild&) = delete;
  BulkBuild& operator=(const BulkBuild&) = delete;
  // Removes what the build has not put in place.
  ~BulkBuild();

  // False when the temporary file could not be created (LastPathFailure says why when the
  // system refused to create it) or is held by another process.
  bool IsOpen() const { return replacement_.has_value(); }
  // Offers an entry. One that cannot be kept (its run not written, a key too long for the
  // sort) makes Commit report the index not completed.
  void Add(std::string_view key, std::int32_t value) {
    if (runs_) (void)runs_->Add(key, value);
  }
  // Writes the index and puts it in place, once; says how far it got.
  [[nodiscard]] Result Commit();

 private:
  [[nodiscard]] bool WriteIndex();

  std::string finalPath_;
  std::string temporaryPath_;
  std::optional<platform::RemovedOnSignal> temporaryGuard_;
  platform::File file_;
  // Puts the temporary file in place, or removes it; only once the file is ours.
  std::optional<platform::Replacement> replacement_;
  std::unique_ptr<SortedRuns> runs_;
};

}  // namespace btindex
