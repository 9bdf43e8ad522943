// The build of one index file: temporary file, sort, bottom-up write, flush and rename.
#include "shared/index/bulk_build.h"

#include "shared/index/bulk_load.h"
#include "shared/index/index_api.h"

namespace btindex {

namespace {

// The temporary file, emptied. An existing one is taken under an exclusive lock first, so that a
// file another process is writing is left alone; a new one is locked as well, for the same
// reason.
platform::File StartTemporaryFile(const std::string& path) {
  platform::File file =
      platform::FileExists(path) ? platform::OpenForUpdate(path) : platform::CreateOrReplace(path);
  if (!file.IsOpen() || !file.LockExclusive() || !file.Truncate(0)) return platform::File();
  return file;
}

}  // namespace

BulkBuild::BulkBuild(std::string finalPath, std::string temporaryPath, std::string runsPath,
                     std::size_t sortMemory)
    : finalPath_(std::move(finalPath)),
      temporaryPath_(std::move(temporaryPath)),
      temporaryGuard_(std::in_place, temporaryPath_),
      file_(StartTemporaryFile(temporaryPath_)),
      runs_(std::make_unique<SortedRuns>(std::move(runsPath), sortMemory)) {
  if (file_.IsOpen()) {
    replacement_.emplace(platform::Replacement::Written(finalPath_, temporaryPath_));
  }
}

BulkBuild::~BulkBuild() {
  // The runs' file goes, and the temporary file is closed before the replacement removes it.
  runs_.reset();
  file_.Close();
}

bool BulkBuild::WriteIndex() {
  if (!runs_->Finish()) return false;
  BulkLoad load(file_, kIndexBlockSize);
  std::string_view key;
  std::int32_t value = 0;
  while (runs_->Next(&key, &value)) {
    if (!load.Add(key.data(), static_cast<std::int16_t>(key.size()), value)) return false;
  }
  return !runs_->Failed() && load.Finish() && file_.Sync();
}

BulkBuild::Result BulkBuild::Commit() {
  if (!replacement_) return Result::kNotCompleted;
  const bool written = WriteIndex();
  runs_.reset();  // the runs' file goes before the index takes its place
  const bool closed = file_.Close();
  if (!written || !closed) {
    replacement_.reset();
    return Result::kNotCompleted;
  }
  // The file reached the disk before the rename (WriteIndex flushed it): after a crash the name
  // stands for the old index or the whole new one.
  const bool renamed = replacement_->Commit();
  replacement_.reset();
  temporaryGuard_.reset();
  if (!renamed) return Result::kNotRenamed;
  return platform::SyncFolderOf(finalPath_) ? Result::kInPlace : Result::kFolderNotFlushed;
}

}  // namespace btindex
