#include "search/posting.h"

#include <algorithm>
#include <cstring>

#include "shared/index/index_api.h"

namespace search {
namespace {

// A search from the root costs about as much as reading this many files out of leaves: a
// posting that was moved back that often per file it holds gathers all of them. It tries first
// after kFirstGathering moves back, then after four times as many each time, so that the
// gatherings given up cost at most a third more than the searches they might have saved.
constexpr std::size_t kFilesPerSearch = 256;
constexpr int kFirstGathering = 4;
// A gathered posting of this many files maps them, unless that takes more bits per file.
constexpr std::size_t kMappedFiles = 1024;
constexpr std::uint64_t kBitsPerMappedFile = 64;

// A FileRef's area (bits 0-15) and file number (bits 16-31).
std::uint32_t AreaOf(std::int64_t file) { return static_cast<std::uint32_t>(file) & 0xFFFFu; }
std::uint32_t FileNumberOf(std::int64_t file) { return static_cast<std::uint32_t>(file) >> 16; }

bool BeginsWith(const char* key, const char* text, int length) {
  if (static_cast<int>(std::strlen(key)) < length) return false;
  const auto n = static_cast<std::int16_t>(length);
  return btindex::IndexCompareKeys(key, n, text, n) == 0;
}

}  // namespace

bool KeyBeginsWith(const char* key, const Keyword& keyword) {
  return BeginsWith(key, keyword.text, keyword.length);
}

Posting::Posting(PostingReader& reader, const Keyword& key, std::int32_t from, bool withFollowing)
    : reader_(reader),
      id_(++reader.postings),
      keyLength_(key.length),
      from_(from),
      withFollowing_(withFollowing),
      low_(from),
      high_(std::int64_t{from} - 1),
      nextGathering_(kFirstGathering) {
  std::memcpy(key_, key.text, key.length + 1u);
}

bool Posting::Seek(std::int64_t target) {
  target = std::max<std::int64_t>(target, from_);
  if (target < low_) return MoveBack(target);
  if (target <= high_ || toEnd_) return SearchFrom(target);
  return Refill(target);
}

// The files come in rising order and most moves are short: the search gallops on from the
// current file before it halves.
bool Posting::SearchFrom(std::int64_t target) {
  if (files_.empty() || target > files_.back()) {
    at_ = files_.size();
    return false;
  }
  const auto begin = files_.begin();
  if (at_ >= files_.size() || files_[at_] > target) {
    // A move back halves the whole window at once.
    at_ = static_cast<std::size_t>(std::lower_bound(begin, files_.end(), target) - begin);
    return true;
  }
  std::size_t low = at_;
  std::size_t high = low;
  for (std::size_t stride = 1; files_[high] < target; stride *= 2) {
    low = high + 1;
    high = std::min(high + stride, files_.size() - 1);
  }
  at_ = static_cast<std::size_t>(std::lower_bound(begin + static_cast<std::ptrdiff_t>(low),
                                                  begin + static_cast<std::ptrdiff_t>(high) + 1,
                                                  target) -
                                 begin);
  return true;
}

// Reads the files of the key from the handle's cursor on, up to a window's worth.
bool Posting::ReadOn(std::int64_t low) {
  files_.resize(kWindow);
  int count = 0;
  std::int32_t value = 0;
  bool same = false;
  const btindex::Result result =
      btindex::IndexReadRun(reader_.index.engine, reader_.index.handle, key_, files_.data(),
                            kWindow, &count, &value, &same);
  files_.resize(static_cast<std::size_t>(count));
  at_ = 0;
  low_ = low;
  reader_.heldBy = result == btindex::Result::kOk ? id_ : 0;
  toEnd_ = result != btindex::Result::kOk || !same;
  if (!toEnd_) {
    high_ = files_.back();
    next_ = value;
  } else if (result == btindex::Result::kOk) {
    NoteFollowing(low, value);
  } else {
    // The end of the index, or a read that failed: either way no file follows.
    followingKnown_ = true;
    followingReads_ = false;
  }
  gathered_ = toEnd_ && low_ <= from_;
  if (gathered_) MapFiles();
  return reader_.work.Spend(FilesReadWork(count));
}

// The cursor is on the entry after the key's entries: a look-up of (key, file) for any file
// above the key's own lands on it, and counts it for a prefix keyword when its key begins with
// the keyword. Those of its files below `low` are not the window's.
void Posting::NoteFollowing(std::int64_t low, std::int32_t value) {
  followingKnown_ = true;
  followingValue_ = value;
  followingReads_ = btindex::IndexGetKey(reader_.index.engine, reader_.index.handle, following_,
                                         kKeyCapacity) == btindex::Result::kOk;
  if (withFollowing_ && followingReads_ && BeginsWith(following_, key_, keyLength_) &&
      value >= low && (files_.empty() || value > files_.back())) {
    files_.push_back(value);
  }
}

bool Posting::Refill(std::int64_t target) {
  // A posting that holds the handle reads on from where it stopped: the next leaf costs less
  // than a search from the root, unless the target lies beyond it too.
  if (Holds()) {
    if (!ReadOn(high_ + 1)) return false;
    if (target <= high_ || toEnd_) return SearchFrom(target);
  }
  return SearchFromRoot(target);
}

bool Posting::SearchFromRoot(std::int64_t target) {
  if (!reader_.work.Spend(1)) return false;
  std::int32_t value = static_cast<std::int32_t>(target);
  // Not found is no failure here: the cursor is then on the next entry, or on none.
  (void)btindex::IndexFindEntry(reader_.index.engine, reader_.index.handle, key_, &value);
  return ReadOn(target) && SearchFrom(target);
}

bool Posting::MoveBack(std::int64_t target) {
  if (++movesBack_ == nextGathering_) {
    nextGathering_ *= 4;
    if (!Gather(static_cast<std::size_t>(movesBack_) * kFilesPerSearch)) return false;
    if (gathered_) return SearchFrom(target);
  }
  return SearchFromRoot(target);
}

// Reads every file of the posting, unless there are more than `limit`: false only when the
// work limit is passed.
bool Posting::Gather(std::size_t limit) {
  if (!reader_.work.Spend(1)) return false;
  std::int32_t value = from_;
  (void)btindex::IndexFindEntry(reader_.index.engine, reader_.index.handle, key_, &value);
  std::vector<std::int32_t> all;
  for (;;) {
    const std::size_t have = all.size();
    all.resize(have + kWindow);
    int count = 0;
    bool same = false;
    const btindex::Result result =
        btindex::IndexReadRun(reader_.index.engine, reader_.index.handle, key_, all.data() + have,
                              kWindow, &count, &value, &same);
    all.resize(have + static_cast<std::size_t>(count));
    if (!reader_.work.Spend(FilesReadWork(count))) return false;
    if (result == btindex::Result::kOk && same) {
      if (all.size() <= limit) continue;
      reader_.heldBy = 0;  // the window stays as it was, but not the cursor
      return true;
    }
    files_ = std::move(all);
    at_ = 0;
    low_ = from_;
    toEnd_ = true;
    gathered_ = true;
    MapFiles();
    reader_.heldBy = result == btindex::Result::kOk ? id_ : 0;
    if (result == btindex::Result::kOk) {
      NoteFollowing(from_, value);
    } else {
      followingKnown_ = true;
      followingReads_ = false;
    }
    return true;
  }
}

void Posting::MapFiles() {
  if (files_.size() < kMappedFiles) return;
  std::uint32_t areas = 0, fileNumbers = 0;
  for (const std::int32_t file : files_) {
    areas = std::max(areas, AreaOf(file) + 1);
    fileNumbers = std::max(fileNumbers, FileNumberOf(file) + 1);
  }
  const std::uint64_t bits = std::uint64_t{areas} * fileNumbers;
  if (bits > kBitsPerMappedFile * files_.size()) return;
  areaSpan_ = areas;
  bits_.assign((bits + 63) / 64, 0);
  for (const std::int32_t file : files_) {
    const std::uint64_t bit = std::uint64_t{FileNumberOf(file)} * areaSpan_ + AreaOf(file);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool Posting::Lists(std::int64_t file) {
  if (file < INT32_MIN || file > INT32_MAX) return false;
  const std::uint32_t area = AreaOf(file);
  if (area >= areaSpan_) return false;
  const std::uint64_t bit = std::uint64_t{FileNumberOf(file)} * areaSpan_ + area;
  return bit / 64 < bits_.size() && (bits_[bit / 64] >> (bit % 64) & 1) != 0;
}

bool Posting::MoveToNextKey() {
  // The last file a key can have: the search lands on it or on the entry after the key's.
  if (!toEnd_ && !SearchFromRoot(INT32_MAX) && reader_.work.Exceeded()) return false;
  if (!followingKnown_ || !followingReads_) return false;
  std::memcpy(key_, following_, sizeof following_);
  keyLength_ = static_cast<std::uint8_t>(std::strlen(key_));
  from_ = INT32_MIN;
  files_.clear();
  at_ = 0;
  low_ = from_;
  high_ = std::int64_t{from_} - 1;
  toEnd_ = false;
  gathered_ = false;
  bits_.clear();
  next_ = followingValue_;  // the handle, if this posting holds it, is on the key's first entry
  followingKnown_ = false;
  movesBack_ = 0;
  nextGathering_ = kFirstGathering;
  return true;
}

}  // namespace search
