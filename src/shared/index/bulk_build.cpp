// The build of one index file: temporary file, sort, bottom-up write, flush and rename.
#include "shared/index/bulk_build.h"

#include "shared/index/bulk_load.h"
#include "shared/index/index_api.h"

namespace btindex {

namespace {

// The temporary file, emptied. An existing one is taken under an exclusive lock first, so that a
// file another process is writing is left alone; a new one is locked as well, for the same
// reason.
platform::File StartTemporaryFile(platform::FolderNames& names, const std::string& path) {
  platform::File file = platform::FileExists(names, path) ? platform::OpenForUpdate(names, path)
                                                          : platform::CreateOrReplace(names, path);
  if (!file.IsOpen()) return file;
  if (!file.LockExclusive() || !file.Truncate(0)) return platform::File();
  return file;
}

}  // namespace

BulkBuild::BulkBuild(platform::FolderNames& names, std::string finalPath, std::string temporaryPath,
                     std::string runsPath, std::size_t sortMemory)
    : names_(names),
      finalPath_(std::move(finalPath)),
      temporaryPath_(std::move(temporaryPath)),
      sortMemory_(sortMemory),
      runsPath_(std::move(runsPath)) {}

BulkBuild::~BulkBuild() {
  // The runs' file goes, and the temporary file is closed before the replacement removes it.
  runs_.reset();
  file_.Close();
}

Result BulkBuild::Fail(Shortfall shortfall, platform::PathFailure failure) {
  shortfall_ = shortfall;
  failure_ = std::move(failure);
  return Result::kFailed;
}

Result BulkBuild::Start() {
  temporaryGuard_.emplace(names_, temporaryPath_);
  file_ = StartTemporaryFile(names_, temporaryPath_);
  if (!file_.IsOpen()) return Fail(Shortfall::kNotStarted, file_.Failure());
  replacement_.emplace(platform::Replacement::Written(names_, finalPath_, temporaryPath_));
  runs_ = std::make_unique<SortedRuns>(names_, runsPath_, sortMemory_);
  return Result::kOk;
}

platform::PathFailure BulkBuild::WriteFailure() const {
  if (file_.WriteError() == 0) return {};
  return {temporaryPath_, platform::ResolvePath(names_, temporaryPath_), file_.WriteError()};
}

bool BulkBuild::WriteIndex() {
  if (runs_->Finish() != Result::kOk) return false;
  BulkLoad load(file_, kIndexBlockSize);
  std::string_view key;
  std::int32_t value = 0;
  Result next = Result::kOk;
  while ((next = runs_->Next(&key, &value)) == Result::kOk) {
    if (load.Add(key.data(), static_cast<std::int16_t>(key.size()), value) != Result::kOk) {
      return false;
    }
  }
  return next == Result::kEnd && load.Finish() == Result::kOk && file_.Sync();
}

Result BulkBuild::Commit() {
  if (!replacement_) return Fail(Shortfall::kNotCompleted);
  const bool written = WriteIndex();
  runs_.reset();  // the runs' file goes before the index takes its place
  const bool closed = file_.Close();
  if (!written || !closed) {
    replacement_.reset();
    return Fail(Shortfall::kNotCompleted, WriteFailure());
  }
  // The file reached the disk before the rename (WriteIndex flushed it): after a crash the name
  // stands for the old index or the whole new one.
  const bool renamed = replacement_->Commit();
  const platform::PathFailure renameFailure = replacement_->Failure();
  replacement_.reset();
  temporaryGuard_.reset();
  if (!renamed) return Fail(Shortfall::kNotRenamed, renameFailure);
  platform::PathFailure flushFailure;
  if (!platform::SyncFolderOf(names_, finalPath_, flushFailure)) {
    return Fail(Shortfall::kFolderNotFlushed, std::move(flushFailure));
  }
  return Result::kOk;
}

}  // namespace btindex
