// Windowed reading of the file base's data files.
#include "shared/maxbase/block_file.h"

#include <algorithm>
#include <limits>
#include <new>

namespace maxbase {

BlockFile::BlockFile(platform::FolderNames& names, std::string_view localPath,
                     std::size_t wholeLimit, std::size_t blockSize)
    : file_(platform::OpenForRead(names, localPath)) {
  if (!file_.IsOpen()) return;
  if (wholeLimit == 0) {
    size_ = std::numeric_limits<std::uint64_t>::max();  // unknown: the reads find the end
    capacity_ = blockSize;
  } else {
    std::int64_t size = file_.Size();
    size_ = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    capacity_ = size_ <= wholeLimit ? static_cast<std::size_t>(size_) : blockSize;
  }
  window_.reset(new (std::nothrow) unsigned char[capacity_]);
  if (window_ == nullptr) {
    outOfMemory_ = true;
    file_.Close();
  }
}

const unsigned char* BlockFile::View(std::uint64_t offset, std::size_t count) {
  if (offset > size_ || count > size_ - offset) return nullptr;
  if (offset >= start_ && offset - start_ + count <= length_) {
    return window_.get() + (offset - start_);
  }
  if (count > capacity_) return nullptr;
  // A file that fits is read whole, once; a larger one in a block from the wanted offset on.
  start_ = capacity_ >= size_ ? 0 : offset;
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, size_ - start_));
  long got = file_.ReadAt(window_.get(), want, start_);
  length_ = got > 0 ? static_cast<std::size_t>(got) : 0;
  // The file may have shrunk since it was opened; then the bytes are simply not there.
  if (offset - start_ + count > length_) return nullptr;
  return window_.get() + (offset - start_);
}

}  // namespace maxbase
