// A search index file built whole with the programs' settings (4096-byte nodes, the default key
// order) from entries offered in any order: the entries are sorted in runs of bounded memory
// (runs that do not fit spilled to a temporary file beside the index), written bottom-up into the
// index's temporary file, which is flushed to disk, renamed over the final file, and its folder
// flushed after. Until the rename the final file stays as it was, and no temporary file outlives
// the build, however it ends.
//
// Results (result.h): Start and Commit answer kOk or kFailed; Shortfall says what a failed one
// did not do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/index/result.h"
#include "shared/index/sorted_runs.h"

namespace btindex {

class BulkBuild {
 public:
  // What a build that failed did not do.
  enum class Shortfall {
    kNone,
    kNotStarted,        // the temporary file could not be created, or another process holds it
    kNotCompleted,      // an entry, a write, the flush or the close failed: the file is removed
    kNotRenamed,        // complete, but it could not be renamed: the file is removed
    kFolderNotFlushed,  // in place, but the rename may not outlast a crash
  };

  // The build of `finalPath` through the temporary file `temporaryPath`, with runs of
  // `sortMemory` bytes spilled to `runsPath`, every name looked up through `names`, which must
  // outlive the build. Nothing is created before Start.
  BulkBuild(platform::FolderNames& names, std::string finalPath, std::string temporaryPath,
            std::string runsPath, std::size_t sortMemory);
  BulkBuild(const BulkBuild&) = delete;
  BulkBuild& operator=(const BulkBuild&) = delete;
  // Removes what the build has not put in place.
  ~BulkBuild();

  // Creates the temporary file (emptying one that a stopped run left, unless another process
  // holds it): kOk, or kFailed (kNotStarted; Failure says why when the system refused to create
  // it). Once.
  [[nodiscard]] Result Start();
  // Offers an entry, after Start gave kOk. One that cannot be kept (its run not written, a key
  // too long for the sort) makes Commit fail with kNotCompleted.
  void Add(std::string_view key, std::int32_t value) {
    if (runs_) (void)runs_->Add(key, value);
  }
  // Writes the index and puts it in place, once: kOk when it is in place and its folder flushed,
  // else kFailed with the Shortfall.
  [[nodiscard]] Result Commit();
  Shortfall WhatFailed() const { return shortfall_; }
  // The file operation behind the shortfall, when the system refused one: the temporary file not
  // created or not written, the rename, the folder's flush.
  const platform::PathFailure& Failure() const { return failure_; }

 private:
  [[nodiscard]] bool WriteIndex();
  // The temporary file's failed write or flush, if one failed.
  platform::PathFailure WriteFailure() const;
  Result Fail(Shortfall shortfall, platform::PathFailure failure = {});

  platform::FolderNames& names_;
  std::string finalPath_;
  std::string temporaryPath_;
  std::optional<platform::RemovedOnSignal> temporaryGuard_;
  platform::File file_;
  // Puts the temporary file in place, or removes it; only once the file is ours.
  std::optional<platform::Replacement> replacement_;
  std::unique_ptr<SortedRuns> runs_;
  std::size_t sortMemory_;
  std::string runsPath_;
  Shortfall shortfall_ = Shortfall::kNone;
  platform::PathFailure failure_;
};

}  // namespace btindex
