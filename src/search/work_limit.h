// The work one search request may do, as a backstop against requests built to be costly: every
// index entry a query visits counts one unit (a step of a walk, a move of another keyword's files
// that the join makes, a search from the root, a read of a leaf's files), and so does a leaf that
// a counting walk passes whole (one block read) and a record read to test a file for a phrase, up
// to SEARCHWORKLIMIT. Past it the query stops where it is; its page keeps the hits found so far
// and ends with kWorkLimitMessage. The result pages' record reads are not counted: a page reads
// at most 200 records, whatever the query.
//
// Results: Spend gives false once the limit is passed, and from then on.
#pragma once

#include <cstdint>

namespace search {

inline constexpr char kWorkLimitMessage[] =
    "The search was stopped: it needed more work than this server allows for one request. "
    "Try more specific keywords or a later date.\r\n";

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
