// Sorting in runs. In memory an entry is an item (the key's first 15 bytes in lower case packed
// into two numbers, so that nearly every comparison is two integer compares, its value, and where
// its key lies) and a key record [length:2][key bytes]. On disk a run is a sequence of records
// [length:2][value:4][key bytes], and a merge keeps one reader per run in a heap.
#include "shared/index/sorted_runs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "shared/index/layout.h"

namespace btindex {

namespace {

constexpr std::size_t kKeyRecordHeader = 2;
constexpr std::size_t kRunRecordHeader = 6;
constexpr std::size_t kWriteBuffer = 64 * 1024;
// A merge gives each run a share of the memory as its read buffer; a share below this makes
// reads too small, and runs are then merged in more than one pass.
constexpr std::size_t kMinimumReadBuffer = 64 * 1024;
constexpr std::size_t kKeysAhead = 8;

// Bytes 0-7 of the key in lower case, zero-padded, the first byte highest; then bytes 8-14 and
// min(length, 16). Comparing the two numbers orders keys as the index does, except that keys of
// 16 bytes and more whose first 15 bytes are equal compare equal here and need their remainder.
struct Prefix {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};
constexpr std::uint64_t kLongKey = 16;

// The eight bytes with ASCII capitals in lower case, all at once: a byte whose top bit is clear
// and that lies from 'A' to 'Z' gains 0x20. Setting every top bit first keeps the subtractions
// from borrowing across bytes.
std::uint64_t LowerCaseEight(std::uint64_t x) {
  constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
  const std::uint64_t t = x | kTopBits;
  const std::uint64_t atLeastA = t - 0x4141414141414141ULL;
  const std::uint64_t aboveZ = t - 0x5b5b5b5b5b5b5b5bULL;
  return x | ((atLeastA & ~aboveZ & ~x & kTopBits) >> 2);
}

// Eight bytes read as a number with the first byte highest.
std::uint64_t BigEndian(const unsigned char* bytes) {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, 8);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  return x;
}

Prefix MakePrefix(const char* key, std::size_t length) {
  unsigned char bytes[16] = {};
  std::memcpy(bytes, key, std::min<std::size_t>(length, 15));
  Prefix p;
  p.high = LowerCaseEight(BigEndian(bytes));
  p.low = LowerCaseEight(BigEndian(bytes + 8)) | std::min<std::uint64_t>(length, kLongKey);
  return p;
}

// -1, 0 or 1 as the index orders the two keys.
int CompareKeys(const Prefix& a, const char* keyA, std::size_t lengthA, const Prefix& b,
                const char* keyB, std::size_t lengthB) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if ((a.low & 0xff) != kLongKey) return 0;
  return BtDefaultCompare(keyA + 15, static_cast<std::int16_t>(lengthA - 15), keyB + 15,
                          static_cast<std::int16_t>(lengthB - 15));
}

int CompareValues(std::int32_t a, std::int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::uint16_t GetLength(const char* at) {
  return static_cast<std::uint16_t>(Get16(reinterpret_cast<const std::uint8_t*>(at)));
}

// The entry a reader of a run is on.
struct Head {
  Prefix prefix;
  const char* key = nullptr;
  std::size_t length = 0;
  std::int32_t value = 0;
  int order = 0;  // of the run: entries of earlier runs were offered earlier
};

int CompareHeads(const Head& a, const Head& b) {
  int c = CompareKeys(a.prefix, a.key, a.length, b.prefix, b.key, b.length);
  if (c == 0) c = CompareValues(a.value, b.value);
  if (c == 0) c = a.order < b.order ? -1 : (a.order > b.order ? 1 : 0);
  return c;
}

}  // namespace

// An entry in memory: the key's prefix, then its value and offer order in one number, so that
// entries with equal keys order by a single comparison: by value as a signed number, then the
// entry offered first (its key record lies higher, records being stacked downwards) first.
struct SortedRuns::Item {
  Prefix prefix;
  std::uint64_t tail;

  static std::uint64_t Tail(std::int32_t value, std::uint32_t keyAt) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) ^ 0x80000000u) << 32 |
           (0xffffffffu - keyAt);
  }
  std::int32_t Value() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(tail >> 32) ^ 0x80000000u);
  }
  std::uint32_t KeyAt() const { return 0xffffffffu - static_cast<std::uint32_t>(tail); }
};

bool SortedRuns::Fits(std::size_t recordBytes) const {
  static_assert(sizeof(Item) + kKeyRecordHeader == kEntryOverhead);
  return (itemCount_ + 1) * sizeof(Item) + recordBytes <= keysStart_;
}

// Reads one run through its share of the memory.
class SortedRuns::RunReader {
 public:
  RunReader(const Run& run, char* buffer, std::size_t capacity, int order)
      : next_(run.offset), end_(run.offset + run.bytes), buffer_(buffer), capacity_(capacity) {
    head.order = order;
  }

  // Loads the next entry of the run as the head: 1, 0 at the end of the run, -1 when the file
  // could not be read or the run is cut short.
  int Advance(platform::File& file) {
    if (pos_ == filled_ && next_ == end_) return 0;
    if (filled_ - pos_ < kRunRecordHeader && !Refill(file)) return -1;
    if (filled_ - pos_ < kRunRecordHeader) return -1;
    const std::size_t length = GetLength(buffer_ + pos_);
    const std::int32_t value = Get32(reinterpret_cast<const std::uint8_t*>(buffer_ + pos_ + 2));
    pos_ += kRunRecordHeader;
    if (filled_ - pos_ < length && !Refill(file)) return -1;
    if (filled_ - pos_ >= length) {
      head.key = buffer_ + pos_;
      pos_ += length;
    } else if (!ReadLongKey(file, length)) {
      return -1;
    }
    head.length = length;
    head.value = value;
    head.prefix = MakePrefix(head.key, length);
    return 1;
  }

  Head head;

 private:
  // Moves the unread bytes to the front and fills the rest of the buffer from the run.
  bool Refill(platform::File& file) {
    const std::size_t rest = filled_ - pos_;
    std::memmove(buffer_, buffer_ + pos_, rest);
    pos_ = 0;
    filled_ = rest;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - filled_, end_ - next_));
    if (want == 0) return true;
    if (file.ReadAt(buffer_ + filled_, want, next_) != static_cast<long>(want)) return false;
    filled_ += want;
    next_ += want;
    return true;
  }

  // A key longer than the buffer: what the buffer holds of it, and the rest from the file.
  bool ReadLongKey(platform::File& file, std::size_t length) {
    const std::size_t held = filled_ - pos_;
    const std::size_t missing = length - held;
    if (missing > end_ - next_) return false;
    longKey_.assign(buffer_ + pos_, held);
    longKey_.resize(length);
    if (file.ReadAt(longKey_.data() + held, missing, next_) != static_cast<long>(missing)) {
      return false;
    }
    next_ += missing;
    pos_ = filled_ = 0;
    head.key = longKey_.data();
    return true;
  }

  std::uint64_t next_;  // file offset of the first byte not yet read
  std::uint64_t end_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  std::string longKey_;
};

// The runs of a merge as a heap of readers, the reader on the smallest entry on top.
class SortedRuns::Merge {
 public:
  Merge(platform::File& file, const Run* runs, std::size_t count, char* memory,
        std::size_t memoryBytes)
      : file_(file) {
    const std::size_t share = memoryBytes / count / 8 * 8;
    readers_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      readers_.emplace_back(runs[i], memory + i * share, share, static_cast<int>(i));
    }
  }

  // Loads the first entry of every run: false when a run could not be read.
  bool Start() {
    for (RunReader& reader : readers_) {
      const int loaded = reader.Advance(file_);
      if (loaded < 0) return false;
      if (loaded > 0) heap_.push_back(&reader);
    }
    for (std::size_t i = heap_.size() / 2; i-- > 0;) SiftDown(i);
    return true;
  }
  // The smallest entry not yet taken, or nullptr when every run is done.
  const Head* Top() const { return heap_.empty() ? nullptr : &heap_.front()->head; }
  // Takes the top entry: false when its run could not be read on.
  bool Pop() {
    const int loaded = heap_.front()->Advance(file_);
    if (loaded < 0) return false;
    if (loaded == 0) {
      heap_.front() = heap_.back();
      heap_.pop_back();
    }
    if (!heap_.empty()) SiftDown(0);
    return true;
  }

 private:
  void SiftDown(std::size_t i) {
    const std::size_t n = heap_.size();
    for (;;) {
      std::size_t smallest = i;
      for (std::size_t child = 2 * i + 1; child <= 2 * i + 2 && child < n; ++child) {
        if (CompareHeads(heap_[child]->head, heap_[smallest]->head) < 0) smallest = child;
      }
      if (smallest == i) return;
      std::swap(heap_[i], heap_[smallest]);
      i = smallest;
    }
  }

  platform::File& file_;
  std::vector<RunReader> readers_;
  std::vector<RunReader*> heap_;
};

// The last entry let through, so that a repeat of it (from another run) is dropped.
class SortedRuns::Previous {
 public:
  bool IsRepeat(const Head& head) const {
    return held_ && head.value == value_ &&
           CompareKeys(head.prefix, head.key, head.length, prefix_, key_.data(), key_.size()) == 0;
  }
  void Take(const Head& head) {
    held_ = true;
    prefix_ = head.prefix;
    key_.assign(head.key, head.length);
    value_ = head.value;
  }
  std::string_view Key() const { return key_; }
  std::int32_t Value() const { return value_; }

 private:
  bool held_ = false;
  Prefix prefix_;
  std::string key_;
  std::int32_t value_ = 0;
};

SortedRuns::SortedRuns(std::string spillPath, std::size_t memoryBytes)
    : spillPath_(std::move(spillPath)),
      memoryBytes_(std::max(memoryBytes, kMinimumRunMemory) / 8 * 8),
      // Not zeroed: pages the entries never reach cost no memory.
      memory_(new std::byte[memoryBytes_]),
      keysStart_(memoryBytes_) {}

SortedRuns::~SortedRuns() {
  merge_.reset();
  spillReader_.Close();
  if (spill_.IsOpen() || spillGuard_) {
    spill_.Close();
    (void)platform::DeleteFile(spillPath_);
  }
}

bool SortedRuns::Fail() {
  failed_ = true;
  return false;
}

bool SortedRuns::Add(std::string_view key, std::int32_t value) {
  if (failed_ || finished_) return false;
  const std::size_t record = kKeyRecordHeader + key.size();
  if (key.size() > kLongestSortedKey) return Fail();
  if (!Fits(record) && (itemCount_ == 0 || !SpillRun() || !Fits(record))) return Fail();
  keysStart_ -= record;
  char* at = reinterpret_cast<char*>(memory_.get()) + keysStart_;
  Put16(reinterpret_cast<std::uint8_t*>(at), static_cast<std::int32_t>(key.size()));
  if (!key.empty()) std::memcpy(at + kKeyRecordHeader, key.data(), key.size());
  Item* items = reinterpret_cast<Item*>(memory_.get());
  items[itemCount_++] = Item{MakePrefix(key.data(), key.size()),
                             Item::Tail(value, static_cast<std::uint32_t>(keysStart_))};
  return true;
}

void SortedRuns::SortAndDropRepeats() {
  const char* keys = reinterpret_cast<const char*>(memory_.get());
  // Keys of 16 bytes and more that the prefixes cannot tell apart: -1, 0 or 1.
  auto compareLongKeys = [keys](const Item& a, const Item& b) {
    const char* recordA = keys + a.KeyAt();
    const char* recordB = keys + b.KeyAt();
    return CompareKeys(a.prefix, recordA + kKeyRecordHeader, GetLength(recordA), b.prefix,
                       recordB + kKeyRecordHeader, GetLength(recordB));
  };
  Item* items = reinterpret_cast<Item*>(memory_.get());
  std::sort(items, items + itemCount_, [&](const Item& a, const Item& b) {
    if (a.prefix.high != b.prefix.high) return a.prefix.high < b.prefix.high;
    if (a.prefix.low != b.prefix.low) return a.prefix.low < b.prefix.low;
    if ((a.prefix.low & 0xff) == kLongKey) {
      const int byKey = compareLongKeys(a, b);
      if (byKey != 0) return byKey < 0;
    }
    return a.tail < b.tail;
  });
  auto sameEntry = [&](const Item& a, const Item& b) {
    return a.Value() == b.Value() && a.prefix.high == b.prefix.high &&
           a.prefix.low == b.prefix.low &&
           ((a.prefix.low & 0xff) != kLongKey || compareLongKeys(a, b) == 0);
  };
  std::size_t kept = 0;
  for (std::size_t i = 0; i < itemCount_; ++i) {
    if (kept > 0 && sameEntry(items[kept - 1], items[i])) continue;
    items[kept++] = items[i];
  }
  itemCount_ = kept;
}

bool SortedRuns::WriteRecord(const char* key, std::size_t length, std::int32_t value) {
  const std::size_t record = kRunRecordHeader + length;
  if (written_ + record > writeBuffer_.size() && !FlushWrites()) return false;
  if (record > writeBuffer_.size()) writeBuffer_.resize(record);
  auto* at = reinterpret_cast<std::uint8_t*>(writeBuffer_.data() + written_);
  Put16(at, static_cast<std::int32_t>(length));
  Put32(at + 2, value);
  if (length > 0) std::memcpy(at + kRunRecordHeader, key, length);
  written_ += record;
  return true;
}

bool SortedRuns::FlushWrites() {
  if (written_ == 0) return true;
  if (spill_.Write(writeBuffer_.data(), written_) != static_cast<long>(written_)) return Fail();
  spillSize_ += written_;
  written_ = 0;
  return true;
}

bool SortedRuns::SpillRun() {
  if (!spill_.IsOpen()) {
    spillGuard_.emplace(spillPath_);
    spill_ = platform::CreateOrReplace(spillPath_);
    if (!spill_.IsOpen()) return Fail();
    writeBuffer_.resize(kWriteBuffer);
  }
  SortAndDropRepeats();
  const char* keys = reinterpret_cast<const char*>(memory_.get());
  const Item* items = reinterpret_cast<const Item*>(memory_.get());
  const std::uint64_t offset = spillSize_;
  for (std::size_t i = 0; i < itemCount_; ++i) {
    // Sorted, the items name their keys all over the memory: the key wanted a few entries on is
    // asked for now, so that it has arrived by then.
    if (i + kKeysAhead < itemCount_) __builtin_prefetch(keys + items[i + kKeysAhead].KeyAt());
    const char* record = keys + items[i].KeyAt();
    if (!WriteRecord(record + kKeyRecordHeader, GetLength(record), items[i].Value())) return false;
  }
  if (!FlushWrites()) return false;
  runs_.push_back(Run{offset, spillSize_ - offset});
  ++spilledRuns_;
  itemCount_ = 0;
  keysStart_ = memoryBytes_;
  return true;
}

// Merges groups of runs into one run each, appended to the file, until the memory can give every
// remaining run a read buffer of its own.
bool SortedRuns::MergeUntilOnePassIsEnough() {
  const std::size_t fanIn = std::max<std::size_t>(2, memoryBytes_ / kMinimumReadBuffer);
  char* memory = reinterpret_cast<char*>(memory_.get());
  while (runs_.size() > fanIn) {
    std::vector<Run> merged;
    for (std::size_t first = 0; first < runs_.size(); first += fanIn) {
      const std::size_t count = std::min(fanIn, runs_.size() - first);
      if (count == 1) {
        merged.push_back(runs_[first]);
        continue;
      }
      Merge merge(spillReader_, &runs_[first], count, memory, memoryBytes_);
      if (!merge.Start()) return Fail();
      const std::uint64_t offset = spillSize_;
      Previous previous;
      for (const Head* head = merge.Top(); head != nullptr; head = merge.Top()) {
        if (!previous.IsRepeat(*head)) {
          previous.Take(*head);
          if (!WriteRecord(head->key, head->length, head->value)) return false;
        }
        if (!merge.Pop()) return Fail();
      }
      if (!FlushWrites()) return false;
      merged.push_back(Run{offset, spillSize_ - offset});
    }
    runs_ = std::move(merged);
  }
  return true;
}

bool SortedRuns::Finish() {
  if (failed_ || finished_) return false;
  finished_ = true;
  previous_ = std::make_unique<Previous>();
  if (runs_.empty()) {
    SortAndDropRepeats();
    return true;
  }
  // The last run goes to the file too: the whole memory then serves as read buffers.
  if (itemCount_ > 0 && !SpillRun()) return false;
  spillReader_ = platform::OpenForRead(spillPath_);
  if (!spillReader_.IsOpen() || !MergeUntilOnePassIsEnough()) return Fail();
  merge_ = std::make_unique<Merge>(spillReader_, runs_.data(), runs_.size(),
                                   reinterpret_cast<char*>(memory_.get()), memoryBytes_);
  return merge_->Start() || Fail();
}

bool SortedRuns::Next(std::string_view* key, std::int32_t* value) {
  if (!finished_ || failed_) return false;
  if (merge_ == nullptr) {
    if (nextItem_ == itemCount_) return false;
    const Item& item = reinterpret_cast<const Item*>(memory_.get())[nextItem_++];
    const char* record = reinterpret_cast<const char*>(memory_.get()) + item.KeyAt();
    *key = std::string_view(record + kKeyRecordHeader, GetLength(record));
    *value = item.Value();
    return true;
  }
  for (const Head* head = merge_->Top(); head != nullptr; head = merge_->Top()) {
    const bool repeat = previous_->IsRepeat(*head);
    if (!repeat) previous_->Take(*head);
    if (!merge_->Pop()) return Fail();
    if (!repeat) {
      *key = previous_->Key();
      *value = previous_->Value();
      return true;
    }
  }
  return false;
}

}  // namespace btindex
