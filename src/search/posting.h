// The files listed under one key of the keyword index, read a leaf at a time in the index's
// order (FileRefs rising, as signed numbers), with the one move a join makes: on to the first
// file at or after a given one. The postings of a request share one index handle; a posting
// whose place another one took finds it again with a search from the root, one that still
// holds the handle reads on. A posting that is moved back often (each key of a prefix walk
// starts its files afresh) gathers all its files once, when that costs less than the searches.
//
// Results: Seek and MoveToNextKey give false when there is nothing more (also when the index
// could not be read, or the request's work limit was passed, which WorkLimit::Exceeded tells).
#pragma once

#include <cstdint>
#include <vector>

#include "search/keyword_query.h"
#include "search/leaf_pass.h"
#include "search/work_limit.h"

namespace search {

// Keys are read back from the index with room for this many characters, as every walk of the
// keyword query reads them; stored keys are at most 20 (words) or 12 (file names).
inline constexpr int kKeyCapacity = 60;

// True when the key begins with the keyword, compared over the keyword's length in index order.
bool KeyBeginsWith(const char* key, const Keyword& keyword);

// The index handle that a request's postings share, and the work they count: each search from
// the root is one unit, as a look-up is for a walk, and each read of a leaf's files one and one
// more for every kFilesPerUnit files it read (work_limit.h). Their moves are counted by the join
// that makes them.
struct PostingReader {
  OpenIndex index;
  WorkLimit& work;
  int heldBy = 0;  // the posting whose next entry is under the handle's cursor; 0: none
  int postings = 0;
};

class Posting {
 public:
  // The files of `key` (as a keyword holds it) from `from` on. With `withFollowing`, also the
  // file of the entry that follows the key's entries when its key begins with `key` and the file
  // comes after all of theirs: a look-up of (key, that file) lands on that entry, which counts
  // for a prefix keyword.
  Posting(PostingReader& reader, const Keyword& key, std::int32_t from, bool withFollowing);
  Posting(const Posting&) = delete;
  Posting& operator=(const Posting&) = delete;

  // Moves to the first file at or after `target` (and `from`): false when there is none.
  bool Seek(std::int64_t target);
  // The file the last Seek that succeeded moved to.
  std::int32_t Value() const { return files_[at_]; }
  // True when the posting holds all its files in memory: its moves read no more of the index.
  bool Gathered() const { return gathered_; }
  // True when the posting is known to hold no file at all.
  bool Empty() const { return gathered_ && files_.empty(); }
  // True once the posting has gathered so many files that it answers whether it lists a file
  // faster than it moves: Lists then tells, in any order of the files asked for.
  bool Filters() const { return !bits_.empty(); }
  // Whether the posting lists the file; only when it Filters.
  bool Lists(std::int64_t file);

  // Becomes the posting of the key of the entry that follows this key's entries, all its files:
  // false at the end of the index or when that key is longer than kKeyCapacity.
  bool MoveToNextKey();
  // The key the posting reads, as the index holds it once MoveToNextKey has moved to it.
  const char* Key() const { return key_; }

 private:
  static constexpr int kWindow = 512;  // files read at a time: a 4096-byte leaf holds up to 510

  bool Holds() const { return reader_.heldBy == id_; }
  bool ReadOn(std::int64_t low);
  bool SearchFrom(std::int64_t target);
  bool Refill(std::int64_t target);
  bool SearchFromRoot(std::int64_t target);
  bool MoveBack(std::int64_t target);
  void NoteFollowing(std::int64_t low, std::int32_t value);
  bool Gather(std::size_t limit);
  void MapFiles();

  PostingReader& reader_;
  const int id_;
  char key_[kKeywordLength + 1];
  std::uint8_t keyLength_;
  std::int32_t from_;
  bool withFollowing_;
  // files_ holds every file of the posting from low_ to high_, or to its end (toEnd_).
  std::vector<std::int32_t> files_;
  std::size_t at_ = 0;
  std::int64_t low_, high_;
  bool toEnd_ = false;
  bool gathered_ = false;  // files_ holds all of them
  std::int32_t next_ = 0;  // the file under the handle's cursor while it Holds()
  // The entry after the key's entries, once read: its key and file, when it has one that reads.
  bool followingKnown_ = false;
  bool followingReads_ = false;
  char following_[kKeyCapacity + 1] = {};
  std::int32_t followingValue_ = 0;
  // Once gathered, a bit for each (file number, area) up to the highest of both, when that
  // takes few bits per file: an answer in one read for the files of a walk in any order.
  std::vector<std::uint64_t> bits_;
  std::uint32_t areaSpan_ = 0;
  int movesBack_ = 0;
  int nextGathering_;
};

}  // namespace search
