// Sorting in runs. A run in memory is a table of its distinct keys (open addressing over a key
// prefix that orders them), a group record per key (prefix, smallest value, key bytes) and one
// number per entry (group and value). Sorting a run sorts its few keys once and then the entries
// as plain numbers. On disk a run is a sequence of keys in order, each written once with its
// values: [length:2][key bytes][count:4][count values:4 each]; a merge keeps one reader per run
// in a heap by key, and the readers on the current key in a heap by value.
#include "shared/index/sorted_runs.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "shared/index/layout.h"

namespace btindex {

namespace {

// Holds the longest key with its length and count.
constexpr std::size_t kWriteBuffer = 64 * 1024;
static_assert(kWriteBuffer >= 2 + kLongestSortedKey + 4);
// A merge gives each run a share of the memory as its read buffer; a share below this makes
// reads too small, and runs are then merged in more than one pass.
constexpr std::size_t kMinimumReadBuffer = 64 * 1024;
// An eighth of a run's memory holds the slots of its key table, at most half of them in use.
constexpr std::size_t kSlotShare = 8;
// The last pass over this many runs and more goes in two threads; fewer merge quickly in one.
constexpr std::size_t kRunsMergedInHalves = 4;

// SortPrefix: bytes 0-7 of the key in lower case, zero-padded, the first byte highest; then
// bytes 8-14 and min(length, 16). Comparing the two numbers orders keys as the index does,
// except that keys of 16 bytes and more whose first 15 bytes are equal compare equal here and
// need their remainder.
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

SortPrefix MakePrefix(const char* key, std::size_t length) {
  unsigned char bytes[16] = {};
  if (length > 0) std::memcpy(bytes, key, std::min<std::size_t>(length, 15));
  SortPrefix p;
  p.high = LowerCaseEight(BigEndian(bytes));
  p.low = LowerCaseEight(BigEndian(bytes + 8)) | std::min<std::uint64_t>(length, kLongKey);
  return p;
}

bool IsLong(const SortPrefix& p) { return (p.low & 0xff) == kLongKey; }

// -1, 0 or 1 as the index orders the two keys.
int CompareKeys(const SortPrefix& a, const char* keyA, std::size_t lengthA, const SortPrefix& b,
                const char* keyB, std::size_t lengthB) {
  if (a.high != b.high) return a.high < b.high ? -1 : 1;
  if (a.low != b.low) return a.low < b.low ? -1 : 1;
  if (!IsLong(a)) return 0;
  return BtDefaultCompare(keyA + 15, static_cast<std::int16_t>(lengthA - 15), keyB + 15,
                          static_cast<std::int16_t>(lengthB - 15));
}

// Spreads the prefix (and for a long key the rest of it, in lower case) over 64 bits.
std::uint64_t HashKey(const SortPrefix& p, const char* key, std::size_t length) {
  std::uint64_t h = p.high * 0x9e3779b97f4a7c15ULL ^ std::rotl(p.low * 0xc2b2ae3d27d4eb4fULL, 31);
  if (IsLong(p)) {
    for (std::size_t i = 15; i < length; ++i) {
      const auto c = static_cast<unsigned char>(key[i]);
      h = (h ^ (c >= 'A' && c <= 'Z' ? c + 0x20u : c)) * 0x100000001b3ULL;
    }
  }
  return h ^ h >> 29;
}

// Values as unsigned numbers that order as the signed ones do.
std::uint32_t Biased(std::int32_t value) { return static_cast<std::uint32_t>(value) ^ 0x80000000u; }
std::int32_t Unbiased(std::uint32_t biased) {
  return static_cast<std::int32_t>(biased ^ 0x80000000u);
}

std::size_t RoundUp8(std::size_t n) { return (n + 7) / 8 * 8; }

// Sorts the numbers a byte at a time from the lowest, each pass a stable distribution into 256
// parts through `scratch` (room for n numbers); a byte that is the same in every number is
// passed over. A run's numbers are half key rank, half value: this takes a third of the time of
// sorting them by comparisons.
void RadixSort(std::uint64_t* numbers, std::uint64_t* scratch, std::size_t n) {
  if (n < 2) return;
  std::size_t counts[8][256] = {};
  for (std::size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 8; ++b) ++counts[b][numbers[i] >> (8 * b) & 0xff];
  }
  std::uint64_t* from = numbers;
  std::uint64_t* to = scratch;
  for (int b = 0; b < 8; ++b) {
    if (counts[b][from[0] >> (8 * b) & 0xff] == n) continue;
    std::size_t next[256];
    std::size_t start = 0;
    for (int d = 0; d < 256; ++d) {
      next[d] = start;
      start += counts[b][d];
    }
    for (std::size_t i = 0; i < n; ++i) to[next[from[i] >> (8 * b) & 0xff]++] = from[i];
    std::swap(from, to);
  }
  if (from != numbers) std::memcpy(numbers, from, n * sizeof(std::uint64_t));
}

}  // namespace

// A distinct key of the run in memory, its bytes following the record.
struct SortedRuns::Group {
  SortPrefix prefix;
  std::int32_t smallestValue;  // the key is spelled as it was first offered with this value
  std::uint32_t length;
  std::uint32_t rank;  // its place among the run's keys, once they are sorted
  std::uint32_t unused;
  char* Key() { return reinterpret_cast<char*>(this + 1); }
};
SortedRuns::Group& SortedRuns::GroupAt(std::uint32_t offset) const {
  static_assert(sizeof(Group) == kBytesPerKey);
  return *reinterpret_cast<Group*>(Memory() + offset);
}
std::uint32_t* SortedRuns::Slots() const { return reinterpret_cast<std::uint32_t*>(Memory()); }
std::uint64_t* SortedRuns::Entries() const {
  return reinterpret_cast<std::uint64_t*>(Memory() + slotCount_ * sizeof(std::uint32_t));
}

// Reads one run through its share of the memory: its keys in order, and each key's values.
class SortedRuns::RunReader {
 public:
  RunReader(const Run& run, char* buffer, std::size_t capacity, int order)
      : next_(run.offset),
        end_(run.offset + run.bytes),
        buffer_(buffer),
        capacity_(capacity),
        order_(order) {}

  // Loads the next key with its first value: 1, 0 at the end of the run, -1 when the file could
  // not be read or the run is cut short.
  int NextKey(platform::File& file) {
    if (pos_ == filled_ && next_ == end_) return 0;
    std::uint8_t length[2];
    if (!Read(file, length, 2)) return -1;
    key_.resize(static_cast<std::uint16_t>(Get16(length)));
    std::uint8_t count[4];
    if (!Read(file, key_.data(), key_.size()) || !Read(file, count, 4)) return -1;
    remaining_ = static_cast<std::uint32_t>(Get32(count));
    prefix_ = MakePrefix(key_.data(), key_.size());
    return remaining_ > 0 && NextValue(file) == 1 ? 1 : -1;
  }
  // Loads the key's next value: 1, 0 when the key has no more, -1 as for NextKey.
  int NextValue(platform::File& file) {
    if (remaining_ == 0) return 0;
    std::uint8_t bytes[4];
    if (filled_ - pos_ >= 4) {
      std::memcpy(bytes, buffer_ + pos_, 4);
      pos_ += 4;
    } else if (!Read(file, bytes, 4)) {
      return -1;
    }
    --remaining_;
    value_ = Get32(bytes);
    return 1;
  }

  const std::string& Key() const { return key_; }
  const SortPrefix& Prefix() const { return prefix_; }
  std::int32_t Value() const { return value_; }
  int Order() const { return order_; }

 private:
  // Copies `count` bytes of the run, refilling the buffer as it empties.
  bool Read(platform::File& file, void* out, std::size_t count) {
    auto* to = static_cast<char*>(out);
    while (count > 0) {
      if (pos_ == filled_) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, end_ - next_));
        if (want == 0 || file.ReadAt(buffer_, want, next_) != static_cast<long>(want)) return false;
        next_ += want;
        pos_ = 0;
        filled_ = want;
      }
      const std::size_t part = std::min(count, filled_ - pos_);
      std::memcpy(to, buffer_ + pos_, part);
      to += part;
      pos_ += part;
      count -= part;
    }
    return true;
  }

  std::uint64_t next_;  // file offset of the first byte not yet read
  std::uint64_t end_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
  int order_;  // of the run: entries of earlier runs were offered earlier
  std::string key_;
  SortPrefix prefix_;
  std::uint32_t remaining_ = 0;
  std::int32_t value_ = 0;
};

namespace {

// A binary heap of readers, the one that `before` puts first on top.
template <typename Reader, typename Before>
class ReaderHeap {
 public:
  bool Empty() const { return heap_.empty(); }
  Reader* Top() const { return heap_.front(); }
  std::size_t Size() const { return heap_.size(); }
  void Push(Reader* reader) {
    heap_.push_back(reader);
    for (std::size_t i = heap_.size() - 1; i > 0 && Before{}(*heap_[i], *heap_[(i - 1) / 2]);) {
      std::swap(heap_[i], heap_[(i - 1) / 2]);
      i = (i - 1) / 2;
    }
  }
  void Pop() {
    heap_.front() = heap_.back();
    heap_.pop_back();
    TopChanged();
  }
  // The top reader moved on: restores the order. The top's place is passed down to a leaf along
  // the earlier children, one comparison a level, and the reader rises from there: a reader that
  // moved on in a merge mostly belongs near the bottom, so this takes about half the comparisons
  // of sinking it level by level.
  void TopChanged() {
    const std::size_t n = heap_.size();
    if (n == 0) return;
    Reader* moved = heap_.front();
    std::size_t i = 0;
    for (std::size_t child = 1; child < n; child = 2 * i + 1) {
      if (child + 1 < n && Before{}(*heap_[child + 1], *heap_[child])) ++child;
      heap_[i] = heap_[child];
      i = child;
    }
    while (i > 0 && Before{}(*moved, *heap_[(i - 1) / 2])) {
      heap_[i] = heap_[(i - 1) / 2];
      i = (i - 1) / 2;
    }
    heap_[i] = moved;
  }

 private:
  std::vector<Reader*> heap_;
};

}  // namespace

// The runs of a merge: the readers not on the current key by key, those on it by value.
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

  // Loads the first key of every run: false when a run could not be read.
  bool Start() {
    for (RunReader& reader : readers_) {
      const int loaded = reader.NextKey(file_);
      if (loaded < 0) return Fail();
      if (loaded > 0) keys_.Push(&reader);
    }
    return true;
  }
  // Moves to the next key: true, or false when every key was given or a run could not be read.
  // The key is spelled as in the run with its smallest value, the earliest run among equals.
  bool NextKey() {
    if (failed_ || keys_.Empty()) return false;
    RunReader* first = keys_.Top();
    keys_.Pop();
    values_.Push(first);
    while (!keys_.Empty() &&
           CompareKeys(keys_.Top()->Prefix(), keys_.Top()->Key().data(), keys_.Top()->Key().size(),
                       first->Prefix(), first->Key().data(), first->Key().size()) == 0) {
      values_.Push(keys_.Top());
      keys_.Pop();
    }
    key_ = values_.Top()->Key();
    prefix_ = values_.Top()->Prefix();
    haveValue_ = false;
    return true;
  }
  // The current key's next value, each once, ascending: true, or false when the key has no more
  // or a run could not be read.
  bool NextValue(std::int32_t* value) {
    while (!failed_ && !values_.Empty()) {
      RunReader* top = values_.Top();
      const std::int32_t v = top->Value();
      const int more = top->NextValue(file_);
      if (more < 0) return Fail();
      if (more > 0) {
        values_.TopChanged();
      } else {
        values_.Pop();
        const int loaded = top->NextKey(file_);
        if (loaded < 0) return Fail();
        if (loaded > 0) keys_.Push(top);
      }
      if (haveValue_ && v == value_) continue;
      haveValue_ = true;
      value_ = v;
      *value = v;
      return true;
    }
    return false;
  }
  const std::string& Key() const { return key_; }
  const SortPrefix& Prefix() const { return prefix_; }
  bool Failed() const { return failed_; }

 private:
  struct ByKey {
    bool operator()(const RunReader& a, const RunReader& b) const {
      const int c = CompareKeys(a.Prefix(), a.Key().data(), a.Key().size(), b.Prefix(),
                                b.Key().data(), b.Key().size());
      return c != 0 ? c < 0 : a.Order() < b.Order();
    }
  };
  struct ByValue {
    bool operator()(const RunReader& a, const RunReader& b) const {
      return a.Value() != b.Value() ? a.Value() < b.Value() : a.Order() < b.Order();
    }
  };

  bool Fail() {
    failed_ = true;
    return false;
  }

  platform::File& file_;
  std::vector<RunReader> readers_;
  ReaderHeap<RunReader, ByKey> keys_;
  ReaderHeap<RunReader, ByValue> values_;
  std::string key_;
  SortPrefix prefix_;
  bool haveValue_ = false;
  std::int32_t value_ = 0;
  bool failed_ = false;
};

// The last pass over many runs in two threads: each merges half of the runs, the earlier and the
// later, into batches of entries, and the caller's thread takes the two streams in index order.
// A key in both halves is spelled as the half whose smallest value for it is the smaller gives
// it (the earlier half among equal values, as one merge prefers the earlier run), and a (key,
// value) in both comes out once.
class SortedRuns::HalvesMerge {
 public:
  HalvesMerge(platform::File& file, const std::vector<Run>& runs, char* memory,
              std::size_t memoryBytes) {
    const std::size_t split = runs.size() / 2;
    const std::size_t share = memoryBytes / 2 / 8 * 8;
    halves_[0].Start(file, runs.data(), split, memory, share);
    halves_[1].Start(file, runs.data() + split, runs.size() - split, memory + share, share);
  }

  // The next entry: true, or false at the end or when a run could not be read (Failed).
  bool Next(std::string_view* key, std::int32_t* value) {
    for (;;) {
      if (!inKey_ && !StartKey()) return false;
      Half* from = nullptr;
      for (Half& half : halves_) {
        if (half.OnKey(keyPrefix_, key_) && (from == nullptr || half.Value() < from->Value())) {
          from = &half;
        }
      }
      if (from == nullptr) {
        inKey_ = false;
        continue;
      }
      const std::int32_t v = from->Value();
      from->Advance();
      if (haveValue_ && v == value_) continue;  // the same entry in both halves
      haveValue_ = true;
      value_ = v;
      *key = key_;
      *value = v;
      return true;
    }
  }
  bool Failed() const { return halves_[0].Failed() || halves_[1].Failed(); }

 private:
  // Entries of one half as its thread hands them over: each key once in `keyTable`, with its
  // bytes in `keys`, and each entry with the number of its key.
  struct Batch {
    struct Key {
      std::uint32_t begin;  // its bytes in `keys`
      std::uint32_t end;
      SortPrefix prefix;  // as the merge made it, so that the taker need not make it again
    };
    struct Entry {
      std::uint32_t key;  // its place in `keyTable`
      std::int32_t value;
    };
    std::string keys;
    std::vector<Key> keyTable;
    std::vector<Entry> entries;

    void AddKey(const std::string& key, const SortPrefix& prefix) {
      const auto begin = static_cast<std::uint32_t>(keys.size());
      keys += key;
      keyTable.push_back({begin, static_cast<std::uint32_t>(keys.size()), prefix});
    }
  };
  static constexpr std::size_t kBatchEntries = 32 * 1024;
  static constexpr std::size_t kWaitingBatches = 2;

  class Half {
   public:
    ~Half() {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      changed_.notify_all();
      if (thread_.joinable()) thread_.join();
    }
    void Start(platform::File& file, const Run* runs, std::size_t count, char* memory,
               std::size_t memoryBytes) {
      thread_ = std::thread([this, &file, runs, count, memory, memoryBytes] {
        Produce(file, runs, count, memory, memoryBytes);
      });
    }
    // True when its next entry belongs to the key with this prefix and bytes; false also at its
    // end.
    bool OnKey(const SortPrefix& prefix, const std::string& key) {
      if (!Load()) return false;
      // A key is stored once in the batch: an entry of the same key number has the same key.
      const std::uint32_t number = batch_->entries[at_].key;
      if (number != checkedKey_) {
        checkedKey_ = number;
        const std::string_view bytes = Key();
        onKey_ =
            CompareKeys(Prefix(), bytes.data(), bytes.size(), prefix, key.data(), key.size()) == 0;
      }
      return onKey_;
    }
    // Its next entry (after Load gave true).
    std::string_view Key() const {
      const Batch::Key& k = batch_->keyTable[batch_->entries[at_].key];
      return std::string_view(batch_->keys).substr(k.begin, k.end - k.begin);
    }
    const SortPrefix& Prefix() const { return batch_->keyTable[batch_->entries[at_].key].prefix; }
    std::int32_t Value() const { return batch_->entries[at_].value; }
    void Advance() { ++at_; }
    // Makes its next entry ready: false at its end or on a failure.
    bool Load() {
      if (batch_ && at_ < batch_->entries.size()) return true;
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !waiting_.empty() || done_; });
      if (waiting_.empty()) return false;
      batch_ = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      changed_.notify_all();
      at_ = 0;
      ForgetCheck();
      return !batch_->entries.empty();
    }
    void ForgetCheck() { checkedKey_ = kNoKey; }
    bool Failed() const {
      const std::lock_guard<std::mutex> lock(mutex_);
      return failed_;
    }

   private:
    static constexpr std::uint32_t kNoKey = 0xffffffff;

    void Produce(platform::File& file, const Run* runs, std::size_t count, char* memory,
                 std::size_t memoryBytes) {
      Merge merge(file, runs, count, memory, memoryBytes);
      bool ok = merge.Start();
      auto batch = std::make_unique<Batch>();
      while (ok && merge.NextKey()) {
        batch->AddKey(merge.Key(), merge.Prefix());
        std::int32_t value = 0;
        while (merge.NextValue(&value)) {
          if (batch->entries.size() == kBatchEntries) {
            if (!Hand(std::move(batch))) return;
            batch = std::make_unique<Batch>();
            batch->AddKey(merge.Key(), merge.Prefix());  // the key goes on in the next batch
          }
          batch->entries.push_back({static_cast<std::uint32_t>(batch->keyTable.size() - 1), value});
        }
        ok = !merge.Failed();
      }
      ok = ok && !merge.Failed();
      if (ok) Hand(std::move(batch));
      const std::lock_guard<std::mutex> lock(mutex_);
      failed_ = !ok;
      done_ = true;
      changed_.notify_all();
    }
    // Queues the batch for the taker: false when the merge is stopped.
    bool Hand(std::unique_ptr<Batch> batch) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return waiting_.size() < kWaitingBatches || stop_; });
      if (stop_) return false;
      waiting_.push_back(std::move(batch));
      lock.unlock();
      changed_.notify_all();
      return true;
    }

    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> waiting_;
    bool done_ = false;
    bool failed_ = false;
    bool stop_ = false;
    // The taker's side.
    std::unique_ptr<Batch> batch_;
    std::size_t at_ = 0;
    std::uint32_t checkedKey_ = kNoKey;  // the number of the key OnKey last compared
    bool onKey_ = false;
  };

  // Starts the smallest key of the two halves' next entries: false when both are at their end.
  bool StartKey() {
    Half* first = nullptr;
    for (Half& half : halves_) {
      if (!half.Load()) continue;
      if (first == nullptr) {
        first = &half;
        continue;
      }
      const std::string_view a = first->Key(), b = half.Key();
      const int order =
          CompareKeys(first->Prefix(), a.data(), a.size(), half.Prefix(), b.data(), b.size());
      // Equal keys: the later half's spelling only when its smallest value is the smaller.
      if (order > 0 || (order == 0 && half.Value() < first->Value())) first = &half;
    }
    if (first == nullptr) return false;
    key_ = first->Key();
    keyPrefix_ = first->Prefix();
    for (Half& half : halves_) half.ForgetCheck();
    inKey_ = true;
    haveValue_ = false;
    return true;
  }

  Half halves_[2];  // the earlier runs, then the later
  std::string key_;
  SortPrefix keyPrefix_;
  bool inKey_ = false;
  bool haveValue_ = false;
  std::int32_t value_ = 0;
};

SortedRuns::SortedRuns(platform::FolderNames& names, std::string spillPath, std::size_t memoryBytes)
    : names_(names),
      spillPath_(std::move(spillPath)),
      memoryBytes_(std::clamp(memoryBytes, kMinimumRunMemory, kMaximumRunMemory) / 8 * 8),
      // Not zeroed: pages the entries never reach cost no memory.
      memory_(new std::uint64_t[memoryBytes_ / 8]),
      slotCount_(std::bit_floor(memoryBytes_ / kSlotShare / sizeof(std::uint32_t))) {
  StartRun();
}

SortedRuns::~SortedRuns() {
  halves_.reset();
  merge_.reset();
  spillReader_.Close();
  if (spill_.IsOpen() || spillGuard_) {
    spill_.Close();
    (void)platform::DeleteFile(names_, spillPath_);
  }
}

bool SortedRuns::Fail() {
  failed_ = true;
  return false;
}

void SortedRuns::StartRun() {
  std::fill(Slots(), Slots() + slotCount_, 0u);
  entryCount_ = 0;
  groupCount_ = 0;
  groupsStart_ = memoryBytes_;
}

std::size_t SortedRuns::FindSlot(std::string_view key, const SortPrefix& prefix,
                                 bool* found) const {
  const std::uint32_t* slots = Slots();
  const std::size_t mask = slotCount_ - 1;
  std::size_t slot = HashKey(prefix, key.data(), key.size()) & mask;
  for (; slots[slot] != 0; slot = (slot + 1) & mask) {
    Group& group = GroupAt(slots[slot]);
    if (group.prefix == prefix &&
        (!IsLong(prefix) || CompareKeys(prefix, key.data(), key.size(), group.prefix, group.Key(),
                                        group.length) == 0)) {
      *found = true;
      return slot;
    }
  }
  *found = false;
  return slot;
}

bool SortedRuns::AddGroup(std::size_t slot, std::string_view key, const SortPrefix& prefix,
                          std::int32_t value) {
  const std::size_t record = sizeof(Group) + RoundUp8(key.size());
  const std::size_t entriesEnd =
      slotCount_ * sizeof(std::uint32_t) + (entryCount_ + 1) * kBytesPerEntry;
  if ((groupCount_ + 1) * 2 > slotCount_ || entriesEnd + record > groupsStart_) return false;
  groupsStart_ -= record;
  Group& group = GroupAt(static_cast<std::uint32_t>(groupsStart_));
  group = Group{prefix, value, static_cast<std::uint32_t>(key.size()), 0, 0};
  if (!key.empty()) std::memcpy(group.Key(), key.data(), key.size());
  Slots()[slot] = static_cast<std::uint32_t>(groupsStart_);
  ++groupCount_;
  return true;
}

bool SortedRuns::Keep(std::string_view key, std::int32_t value) {
  if (failed_ || finished_) return false;
  if (key.size() > kLongestSortedKey) return Fail();
  const SortPrefix prefix = MakePrefix(key.data(), key.size());
  bool found = false;
  std::size_t slot = FindSlot(key, prefix, &found);
  const std::size_t entriesEnd =
      slotCount_ * sizeof(std::uint32_t) + (entryCount_ + 1) * kBytesPerEntry;
  if (found && entriesEnd > groupsStart_) {
    // The run is full: the key starts the next one.
    if (!SpillRun()) return false;
    slot = FindSlot(key, prefix, &found);
  }
  if (!found && !AddGroup(slot, key, prefix, value)) {
    if (entryCount_ == 0 || !SpillRun()) return Fail();
    slot = FindSlot(key, prefix, &found);
    if (!AddGroup(slot, key, prefix, value)) return Fail();
  }
  Group& group = GroupAt(Slots()[slot]);
  if (value < group.smallestValue) {
    // Equal keys have equal lengths: the new spelling takes the old one's place.
    group.smallestValue = value;
    if (!key.empty()) std::memcpy(group.Key(), key.data(), key.size());
  }
  Entries()[entryCount_++] = static_cast<std::uint64_t>(Slots()[slot]) << 32 | Biased(value);
  return true;
}

// Orders the run's keys (their order takes the place of the key table) and then its entries, as
// numbers of key rank and value, dropping repeated ones.
void SortedRuns::SortRun() {
  std::uint32_t* order = Slots();
  std::size_t n = 0;
  for (std::size_t offset = groupsStart_; offset < memoryBytes_;
       offset += sizeof(Group) + RoundUp8(GroupAt(static_cast<std::uint32_t>(offset)).length)) {
    order[n++] = static_cast<std::uint32_t>(offset);
  }
  std::sort(order, order + n, [this](std::uint32_t a, std::uint32_t b) {
    Group& x = GroupAt(a);
    Group& y = GroupAt(b);
    return CompareKeys(x.prefix, x.Key(), x.length, y.prefix, y.Key(), y.length) < 0;
  });
  for (std::size_t rank = 0; rank < n; ++rank) {
    GroupAt(order[rank]).rank = static_cast<std::uint32_t>(rank);
  }
  std::uint64_t* entries = Entries();
  for (std::size_t i = 0; i < entryCount_; ++i) {
    const auto offset = static_cast<std::uint32_t>(entries[i] >> 32);
    entries[i] = static_cast<std::uint64_t>(GroupAt(offset).rank) << 32 | (entries[i] & 0xffffffff);
  }
  RadixSort(entries, entries + entryCount_, entryCount_);
  entryCount_ = static_cast<std::size_t>(std::unique(entries, entries + entryCount_) - entries);
}

bool SortedRuns::WriteBytes(const void* bytes, std::size_t count) {
  if (written_ + count > writeBuffer_.size() && !FlushWrites()) return false;
  std::memcpy(writeBuffer_.data() + written_, bytes, count);
  written_ += count;
  return true;
}

bool SortedRuns::WriteKey(const char* key, std::size_t length, std::uint32_t count,
                          std::uint64_t* countAt) {
  std::uint8_t header[4];
  Put16(header, static_cast<std::int32_t>(length));
  if (!WriteBytes(header, 2) || !WriteBytes(key, length)) return false;
  *countAt = spillSize_ + written_;
  Put32(header, static_cast<std::int32_t>(count));
  return WriteBytes(header, 4);
}

// The count of a key whose values were written after it: in the buffer while it is there, else in
// the file.
bool SortedRuns::PatchCount(std::uint64_t countAt, std::uint32_t count) {
  std::uint8_t bytes[4];
  Put32(bytes, static_cast<std::int32_t>(count));
  if (countAt >= spillSize_) {
    std::memcpy(writeBuffer_.data() + (countAt - spillSize_), bytes, 4);
    return true;
  }
  return spill_.WriteAt(bytes, 4, countAt) == 4 || Fail();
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
    spillGuard_.emplace(names_, spillPath_);
    spill_ = platform::CreateOrReplace(names_, spillPath_);
    if (!spill_.IsOpen()) return Fail();
    writeBuffer_.resize(kWriteBuffer);
  }
  SortRun();
  const std::uint64_t offset = spillSize_ + written_;
  const std::uint32_t* order = Slots();
  const std::uint64_t* entries = Entries();
  for (std::size_t i = 0; i < entryCount_;) {
    const auto rank = static_cast<std::uint32_t>(entries[i] >> 32);
    std::size_t end = i;
    while (end < entryCount_ && entries[end] >> 32 == rank) ++end;
    Group& group = GroupAt(order[rank]);
    std::uint64_t countAt = 0;
    if (!WriteKey(group.Key(), group.length, static_cast<std::uint32_t>(end - i), &countAt)) {
      return false;
    }
    for (; i < end; ++i) {
      std::uint8_t value[4];
      Put32(value, Unbiased(static_cast<std::uint32_t>(entries[i])));
      if (!WriteBytes(value, 4)) return false;
    }
  }
  if (!FlushWrites()) return false;
  runs_.push_back(Run{offset, spillSize_ - offset});
  ++spilledRuns_;
  StartRun();
  return true;
}

// Merges groups of runs into one run each, appended to the file, until the memory can give every
// remaining run a read buffer of its own.
bool SortedRuns::MergeUntilOnePassIsEnough() {
  const std::size_t fanIn = std::max<std::size_t>(2, memoryBytes_ / kMinimumReadBuffer);
  while (runs_.size() > fanIn) {
    std::vector<Run> merged;
    for (std::size_t first = 0; first < runs_.size(); first += fanIn) {
      const std::size_t count = std::min(fanIn, runs_.size() - first);
      if (count == 1) {
        merged.push_back(runs_[first]);
        continue;
      }
      Merge merge(spillReader_, &runs_[first], count, Memory(), memoryBytes_);
      if (!merge.Start()) return Fail();
      const std::uint64_t offset = spillSize_ + written_;
      while (merge.NextKey()) {
        std::uint64_t countAt = 0;
        if (!WriteKey(merge.Key().data(), merge.Key().size(), 0, &countAt)) return false;
        std::uint32_t count = 0;
        for (std::int32_t value = 0; merge.NextValue(&value); ++count) {
          std::uint8_t bytes[4];
          Put32(bytes, value);
          if (!WriteBytes(bytes, 4)) return false;
        }
        if (merge.Failed() || !PatchCount(countAt, count)) return Fail();
      }
      if (merge.Failed() || !FlushWrites()) return Fail();
      merged.push_back(Run{offset, spillSize_ - offset});
    }
    runs_ = std::move(merged);
  }
  return true;
}

bool SortedRuns::EndOffering() {
  if (failed_ || finished_) return false;
  finished_ = true;
  if (runs_.empty()) {
    SortRun();
    return true;
  }
  // The last run goes to the file too: the whole memory then serves as read buffers.
  if (entryCount_ > 0 && !SpillRun()) return false;
  spillReader_ = platform::OpenForRead(names_, spillPath_);
  if (!spillReader_.IsOpen() || !MergeUntilOnePassIsEnough()) return Fail();
  if (runs_.size() >= kRunsMergedInHalves) {
    halves_ = std::make_unique<HalvesMerge>(spillReader_, runs_, Memory(), memoryBytes_);
    return true;
  }
  merge_ =
      std::make_unique<Merge>(spillReader_, runs_.data(), runs_.size(), Memory(), memoryBytes_);
  return merge_->Start() || Fail();
}

bool SortedRuns::TakeNext(std::string_view* key, std::int32_t* value) {
  if (!finished_ || failed_) return false;
  if (halves_) return halves_->Next(key, value) || (halves_->Failed() && Fail());
  if (merge_ == nullptr) {
    if (nextEntry_ == entryCount_) return false;
    const std::uint64_t entry = Entries()[nextEntry_++];
    Group& group = GroupAt(Slots()[entry >> 32]);
    *key = std::string_view(group.Key(), group.length);
    *value = Unbiased(static_cast<std::uint32_t>(entry));
    return true;
  }
  for (;;) {
    if (inKey_ && merge_->NextValue(value)) {
      *key = merge_->Key();
      return true;
    }
    if (merge_->Failed()) return Fail();
    if (!merge_->NextKey()) return merge_->Failed() ? Fail() : false;
    inKey_ = true;
  }
}

Result SortedRuns::Add(std::string_view key, std::int32_t value) {
  return Keep(key, value) ? Result::kOk : Result::kFailed;
}

Result SortedRuns::Finish() { return EndOffering() ? Result::kOk : Result::kFailed; }

Result SortedRuns::Next(std::string_view* key, std::int32_t* value) {
  if (TakeNext(key, value)) return Result::kOk;
  return failed_ ? Result::kFailed : Result::kEnd;
}

}  // namespace btindex
