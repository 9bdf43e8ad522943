// The work one search request may do, as a backstop against requests built to be costly, in
// units of about what a step of a walk costs before its index blocks are cached (14 to 64 ns on
// a generated base of 2800 areas of 2000 files), up to SEARCHWORKLIMIT: a step of a walk, a move
// of another keyword's files that the join makes, a search from the root, a leaf that a counting
// walk passes whole (one block read) and a test answered from a keyword's gathered files count
// one each; a read of a leaf's files one, and one more per kFilesPerUnit files read; a record
// read to test a file for a phrase kRecordReadWork, kAreaOpenWork more when it opens the area's
// files, and IndexReadWork more when it reads the area's FILES.IDX whole for its record numbers.
// Past the limit the query stops where it is; its page keeps the hits found so far and ends with
// kWorkLimitMessage. The result pages' record reads are not counted: a page reads at most 200
// records, whatever the query.
//
// Results: Spend gives false once the limit is passed, and from then on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace search {

inline constexpr char kWorkLimitMessage[] =
    "The search was stopped: it needed more work than this server allows for one request. "
    "Try more specific keywords or a later date.\r\n";

// The costs measured with bench/search/worst.sh's requests stopped at different limits on that
// base, as sorvind answers them as a CGI program (nothing cached): a record read and its phrase
// test take about 5 us; opening an area's three files about 16 us more, which the first reads of
// a process pay for area after area (FileRefs run through every area for each file number);
// taking a file from a leaf about 5 ns, a join over many keys reading millions of them.
inline constexpr std::uint32_t kRecordReadWork = 128;
inline constexpr std::uint32_t kAreaOpenWork = 384;
inline constexpr int kFilesPerUnit = 8;
// Reading FILES.IDX whole takes as long as a record read for each 2048 entries (32 KB) begun.
inline constexpr std::size_t kIndexEntriesPerRecordRead = 2048;
inline std::uint32_t IndexReadWork(std::size_t entries) {
  return kRecordReadWork *
         static_cast<std::uint32_t>(1 + (entries - 1) / kIndexEntriesPerRecordRead);
}
// The units of a read of `files` files from a leaf.
inline std::uint32_t FilesReadWork(int files) {
  return 1 + static_cast<std::uint32_t>(files > 0 ? files : 0) / kFilesPerUnit;
}

class WorkLimit {
 public:
  explicit WorkLimit(std::uint32_t limit) : left_(limit) {}

  // Counts `units` of work; false when they pass the limit.
  [[nodiscard]] bool Spend(std::uint32_t units) {
    if (units > left_) {
      left_ = 0;
      exceeded_ = true;
    } else {
      left_ -= units;
    }
    return !exceeded_;
  }
  bool Exceeded() const { return exceeded_; }
  // The units that may still be spent.
  std::uint32_t Left() const { return left_; }

 private:
  std::uint32_t left_;
  bool exceeded_ = false;
};

}  // namespace search
