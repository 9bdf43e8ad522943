// Contents that a process read earlier, kept by the file they were read from in a cache that the
// process owns beside its site: a page asked for again while its file stays as it was is
// answered without reading the archive again, so that a hostile archive costs its reading once
// per process, however often it is asked for. An entry is found by which file it is and which
// version of it (device, inode, size, change times) and by the limits it was read under; the
// entries used longest ago make way once the kept contents take more than the cache's budget,
// and contents larger than the budget are never kept.
//
// Results: Find gives the kept contents or nothing; Keep gives the contents it was handed, kept
// or not.
#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <memory>

#include "archive/contents.h"
#include "platform/platform.h"

namespace download {

// What a reading depended on.
struct ContentsKey {
  platform::FileVersion file;
  std::chrono::milliseconds directoryZip{0}, other{0};
  bool operator==(const ContentsKey&) const = default;
};

// Each process's cache holds at most this much: a few pages of thousands of members, or
// thousands of small ones.
inline constexpr std::size_t kContentsCacheBytes = 4 << 20;

class ContentsCache {
 public:
  explicit ContentsCache(std::size_t budget) : budget_(budget) {}

  // The contents kept under `key`, which become the most recently used; null when none are.
  std::shared_ptr<const archives::Contents> Find(const ContentsKey& key);
  // Keeps `contents` under `key` unless they alone are larger than the budget, making way as
  // needed; the contents, kept or not.
  std::shared_ptr<const archives::Contents> Keep(const ContentsKey& key,
                                                 archives::Contents contents);

 private:
  struct Entry {
    ContentsKey key;
    std::shared_ptr<const archives::Contents> contents;
    std::size_t bytes;
  };

  std::size_t budget_;
  std::size_t used_ = 0;
  // The most recently used first: some thousands at the most, looked through in microseconds.
  std::list<Entry> entries_;
};

// The memory `contents` take, as near as the cache needs to know.
std::size_t BytesOf(const archives::Contents& contents);

}  // namespace download
