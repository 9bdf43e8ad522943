// Byte access to a data file of the file base through one buffered window, so that reading an
// area costs a handful of large reads instead of one small read per field. A file up to the
// caller's limit is read whole on first use; a larger one is read in blocks around each access.
// With no limit (0) the file's size is never asked: each read takes a block from the wanted
// offset, and bytes past the end are simply not found (a record fetch spares the call).
//
// Results: View gives the bytes, or nullptr when they cannot be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace maxbase {

class BlockFile {
 public:
  // Opens an existing file for reading (looked up through `names`) and obtains its window;
  // IsOpen() tells whether both worked, OutOfMemory() whether the window could not be had.
  BlockFile(platform::FolderNames& names, std::string_view localPath, std::size_t wholeLimit,
            std::size_t blockSize);

  bool IsOpen() const { return file_.IsOpen(); }
  // Why the file could not be opened.
  const platform::PathFailure& Failure() const { return file_.Failure(); }
  bool OutOfMemory() const { return outOfMemory_; }
  // The file's size when it was opened (a file opened with a whole limit).
  std::uint64_t Size() const { return size_; }
  // The `count` bytes at `offset` (count at most the block size), valid until the next call;
  // nullptr when the file ends before them or cannot be read.
  [[nodiscard]] const unsigned char* View(std::uint64_t offset, std::size_t count);

 private:
  platform::File file_;
  std::uint64_t size_ = 0;
  std::size_t capacity_ = 0;
  std::unique_ptr<unsigned char[]> window_;  // not zeroed: only bytes read are ever viewed
  std::uint64_t start_ = 0;  // file offset of window_[0]
  std::size_t length_ = 0;   // bytes valid in the window
  bool outOfMemory_ = false;
};

}  // namespace maxbase
