// Index engine: opens whatever file the input holds, walks it, searches it, checks it and
// inserts into it. Where the integrity check finds the file sound, every search and insertion
// is checked against a model of its entries, and the file must still be sound afterwards. On a
// damaged file every operation must end, without a memory fault and without the file growing
// beyond what the insertions may append.
//
// Input:
//   byte 0      flags: bit 0 recomputes the header checksum, bit 1 makes the header's last
//               block agree with the file's length, bit 2 refuses duplicate keys
//   bytes 1-2   length n of the operations (little-endian)
//   n bytes     operations, each a key length byte (cut to the longest key the node size
//               allows), the key bytes and a signed 16-bit value
//   the rest    the index file
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "shared/index/btree.h"
#include "shared/index/check.h"
#include "shared/index/engine.h"
#include "shared/index/layout.h"
#include "support.h"

namespace {

using btindex::BtDefaultCompare;
using btindex::IndexHandle;
using btindex::Result;

constexpr std::uint8_t kResealHeader = 1;
constexpr std::uint8_t kFitLastBlock = 2;
constexpr std::uint8_t kNoDuplicates = 4;
constexpr int kBufferSize = 4096;

struct Entry {
  std::string key;
  std::int32_t value = 0;
};

int CompareKeys(const std::string& a, const std::string& b) {
  return BtDefaultCompare(a.data(), static_cast<std::int16_t>(a.size()), b.data(),
                          static_cast<std::int16_t>(b.size()));
}

bool Before(const Entry& a, const Entry& b) {
  int c = CompareKeys(a.key, b.key);
  return c != 0 ? c < 0 : a.value < b.value;
}

// The entries of the file in index order, as the engine's model of it.
class Model {
 public:
  explicit Model(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  const std::vector<Entry>& Entries() const { return entries_; }
  // First entry at or after (key, value), or nullptr.
  const Entry* LowerBound(const std::string& key, std::int32_t value) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{key, value}, Before);
    return it == entries_.end() ? nullptr : &*it;
  }
  bool HasEntry(const std::string& key, std::int32_t value) const {
    const Entry* e = LowerBound(key, value);
    return e != nullptr && CompareKeys(e->key, key) == 0 && e->value == value;
  }
  bool HasKey(const std::string& key) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{key, INT32_MIN}, Before);
    return it != entries_.end() && CompareKeys(it->key, key) == 0;
  }
  void Add(const std::string& key, std::int32_t value) {
    Entry e{key, value};
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), e, Before), e);
  }

 private:
  std::vector<Entry> entries_;
};

struct Operation {
  std::string key;
  std::int32_t value = 0;
};

// The operations, with keys cut to the longest a node of this size holds.
std::vector<Operation> ParseOperations(const std::uint8_t* data, std::size_t size, int longest) {
  std::vector<Operation> ops;
  std::size_t at = 0;
  while (at < size) {
    std::size_t length = data[at++];
    if (at + length + 2 > size) break;
    Operation op;
    op.key.assign(reinterpret_cast<const char*>(data + at),
                  std::min<std::size_t>(length, static_cast<std::size_t>(longest)));
    at += length;
    op.value = static_cast<std::int16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    ops.push_back(op);
  }
  return ops;
}

// Every entry from the first on, through a handle of its own; false when the walk fails or does
// not end within `limit` entries (no file of this length holds more).
bool Walk(btindex::Engine& engine, const std::string& path, std::size_t limit,
          std::vector<Entry>* entries) {
  platform::FolderNames names;
  IndexHandle* h = btindex::BtOpen(engine, names, path, nullptr);
  if (h == nullptr) return false;
  std::int32_t value = 0;
  Result result = Result::kOk;
  std::vector<char> key(kBufferSize + 1);
  while ((result = btindex::BtNext(engine, h, &value)) == Result::kOk) {
    FUZZ_CHECK(entries->size() <= limit);
    std::int16_t length = 0;
    if (btindex::BtKeyLength(engine, h, &length) != Result::kOk ||
        btindex::BtGetKey(engine, h, key.data(), kBufferSize) != Result::kOk) {
      result = Result::kFailed;
      break;
    }
    FUZZ_CHECK(length >= 0 && length <= kBufferSize);
    entries->push_back(Entry{std::string(key.data(), static_cast<std::size_t>(length)), value});
  }
  (void)btindex::BtClose(engine, h);
  return result == Result::kEnd;
}

// The search result the model gives for BtFind: kFound or kGreater with the entry's value, or
// kEnd.
Result ExpectedFind(const Model& model, const std::string& key, std::int32_t* value) {
  const Entry* e = model.LowerBound(key, 0);
  if (e == nullptr) return Result::kEnd;
  *value = e->value;
  return CompareKeys(e->key, key) == 0 ? Result::kFound : Result::kGreater;
}

// Cursor operations that must not fail on a sound file whatever the cursor names.
void ExerciseCursor(btindex::Engine& engine, IndexHandle* h, bool sound) {
  std::int32_t value = 0;
  char small[4];
  const Result saved = btindex::BtSavePosition(engine, h);
  FUZZ_CHECK(saved == Result::kOk);
  const Result got = btindex::BtGetKey(engine, h, small, sizeof small);
  (void)btindex::BtNext(engine, h, &value);
  const Result restored = btindex::BtRestorePosition(engine, h, &value);
  if (sound) FUZZ_CHECK(got != Result::kFailed && restored != Result::kFailed);
}

void InsertAll(btindex::Engine& engine, IndexHandle* h, const std::vector<Operation>& ops,
               bool allowDuplicates, Model* model) {
  for (const Operation& op : ops) {
    auto length = static_cast<std::int16_t>(op.key.size());
    std::int32_t value = 0;
    const Result found = btindex::BtFind(engine, h, op.key.data(), length, &value);
    if (model != nullptr) {
      std::int32_t expectedValue = 0;
      const Result expected = ExpectedFind(*model, op.key, &expectedValue);
      FUZZ_CHECK(found == expected);
      FUZZ_CHECK(expected == Result::kEnd || value == expectedValue);
      ExerciseCursor(engine, h, true);
    }
    const Result inserted =
        btindex::BtInsert(engine, h, op.key.data(), length, op.value, allowDuplicates);
    if (model == nullptr) continue;
    const std::int16_t kind = btindex::BtErrorKind(engine);
    if (model->HasEntry(op.key, op.value)) {
      FUZZ_CHECK(inserted == Result::kFailed && kind == btindex::kErrDuplicateEntry);
    } else if (!allowDuplicates && model->HasKey(op.key)) {
      FUZZ_CHECK(inserted == Result::kFailed && kind == btindex::kErrDuplicateKey);
    } else {
      FUZZ_CHECK(inserted == Result::kOk);
      model->Add(op.key, op.value);
    }
  }
}

bool SameEntries(const std::vector<Entry>& walked, const std::vector<Entry>& model) {
  if (walked.size() != model.size()) return false;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (CompareKeys(walked[i].key, model[i].key) != 0 || walked[i].value != model[i].value) {
      return false;
    }
  }
  return true;
}

// Applies the header flags to the file image.
void PrepareImage(std::vector<std::uint8_t>& image, std::uint8_t flags) {
  if (image.size() < btindex::kHeaderBytes) return;
  std::int16_t nodeSize = btindex::Get16(image.data());
  if ((flags & kFitLastBlock) && nodeSize >= btindex::kMinNodeSize &&
      image.size() >= static_cast<std::size_t>(nodeSize)) {
    std::size_t blocks = image.size() / static_cast<std::size_t>(nodeSize);
    image.resize(blocks * static_cast<std::size_t>(nodeSize));
    btindex::Put32(image.data() + btindex::kHeaderLastBlock, static_cast<std::int32_t>(blocks - 1));
  }
  if (flags & kResealHeader) {
    btindex::EncodeHeader(btindex::DecodeHeader(image.data()), image.data());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::uint8_t flags = data[0];
  std::size_t opsLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
  std::vector<std::uint8_t> image(data + 3 + opsLength, data + size);
  PrepareImage(image, flags);
  std::int16_t nodeSize = image.size() >= 2 ? btindex::Get16(image.data()) : 0;
  int longest = std::max(0, std::min<int>(nodeSize, kBufferSize) - btindex::kNodeOverhead);
  std::vector<Operation> ops = ParseOperations(data + 3, opsLength, longest);
  bool allowDuplicates = (flags & kNoDuplicates) == 0;

  const std::string path = fuzz::ScratchPath("fuzz.idx");
  fuzz::WriteFile(path, image.data(), image.size());
  btindex::Engine engine;
  platform::FolderNames names;
  FUZZ_CHECK(btindex::BtInit(engine, 150, kBufferSize) == Result::kOk);
  btindex::CheckReport report;
  bool sound = btindex::CheckIndexFile(names, path, nullptr, &report) == Result::kOk &&
               nodeSize <= kBufferSize;
  std::vector<Entry> entries;
  bool walked = Walk(engine, path, image.size() / btindex::kLeafEntryBytes, &entries);
  if (sound) FUZZ_CHECK(walked && static_cast<std::int64_t>(entries.size()) == report.entries);

  IndexHandle* h = btindex::BtOpen(engine, names, path, nullptr);
  if (sound) FUZZ_CHECK(h != nullptr);
  if (h != nullptr) {
    // Every block is written when it is allocated: a header that disagrees with the file's
    // length is refused.
    std::int64_t lastBlock = btindex::DecodeHeader(image.data()).lastBlock;
    FUZZ_CHECK((lastBlock + 1) * nodeSize == static_cast<std::int64_t>(image.size()));
    Model model(entries);
    InsertAll(engine, h, ops, allowDuplicates, sound ? &model : nullptr);
    (void)btindex::BtClose(engine, h);
    btindex::CheckReport after;
    std::int64_t grown =
        static_cast<std::int64_t>(fuzz::FileSize(path)) - static_cast<std::int64_t>(image.size());
    FUZZ_CHECK(grown <=
               static_cast<std::int64_t>(ops.size()) * btindex::kInsertionGrowth * nodeSize);
    if (sound) {
      FUZZ_CHECK(btindex::CheckIndexFile(names, path, nullptr, &after) == Result::kOk);
      std::vector<Entry> now;
      FUZZ_CHECK(Walk(engine, path, SIZE_MAX, &now) && SameEntries(now, model.Entries()));
    }
  }
  FUZZ_CHECK(btindex::BtTerminate(engine) == Result::kOk);
  return 0;
}
