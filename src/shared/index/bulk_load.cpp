// The bottom-up writer. Blocks are numbered as nodes open: the first leaf is block 1, and a level
// above is made when the level below opens its second node. A node is written when the next one
// on its level opens (whose block is its right neighbour) or at the end; its first entry then
// goes up as the separator of the new node, so that an overflowing branch hands its own
// separator further up in the same way.
#include "shared/index/bulk_load.h"

#include <climits>
#include <cstring>

namespace btindex {

BulkLoad::BulkLoad(platform::File& file, std::int16_t nodeSize, CompareFunction compare)
    : file_(file), nodeSize_(nodeSize), compare_(compare != nullptr ? compare : BtDefaultCompare) {
  if (nodeSize_ < kMinNodeSize) failed_ = true;
}

bool BulkLoad::Fail() {
  failed_ = true;
  return false;
}

// Block offsets are signed 32-bit numbers: a block whose offset they cannot reach is refused.
bool BulkLoad::Allocate(std::int32_t* block) {
  const std::int64_t next = static_cast<std::int64_t>(lastBlock_) + 1;
  if (next * nodeSize_ > INT32_MAX) return Fail();
  *block = lastBlock_ = static_cast<std::int32_t>(next);
  return true;
}

BulkLoad::Level& BulkLoad::MakeLevel(bool leaf, std::int32_t block, std::int32_t leftmost) {
  Level& level = levels_.emplace_back();
  level.leaf = leaf;
  level.block = block;
  level.leftmost = leftmost;
  level.bytes.assign(static_cast<std::size_t>(nodeSize_), 0);
  level.keys.reserve(static_cast<std::size_t>(nodeSize_));
  return level;
}

bool BulkLoad::Fits(const Level& level, bool shared, int length) const {
  if (level.count == 0) return true;
  const int entryBytes = level.leaf ? kLeafEntryBytes : kBranchEntryBytes;
  const int used = kNodeHeaderBytes + (level.count + 1) * entryBytes +
                   static_cast<int>(level.keys.size()) + (shared ? 0 : length);
  return used <= nodeSize_;
}

void BulkLoad::Append(Level& level, const char* key, int length, bool shared, std::int32_t value,
                      std::int32_t child) {
  if (!shared) {
    level.lastKeyAt = static_cast<int>(level.keys.size());
    level.lastKeyLength = length;
    level.keys.insert(level.keys.end(), key, key + length);
  }
  const int entryBytes = level.leaf ? kLeafEntryBytes : kBranchEntryBytes;
  std::uint8_t* entry = level.bytes.data() + kNodeHeaderBytes + level.count * entryBytes;
  // The offset is within `keys` until the node is written.
  Put16(entry + kEntryKeyOffset, level.lastKeyAt);
  Put16(entry + kEntryKeyLength, length);
  Put32(entry + kEntryValue, value);
  if (!level.leaf) Put32(entry + kEntryChild, child);
  ++level.count;
}

bool BulkLoad::WriteNode(Level& level, std::int32_t next) {
  Node node(level.bytes.data(), nodeSize_);
  const int keyBytes = static_cast<int>(level.keys.size());
  const int heapStart = nodeSize_ - keyBytes;
  node.SetFirstWord(level.leaf ? kLeafKind : level.leftmost);
  node.SetPrevious(level.previous);
  node.SetNext(next);
  node.SetCount(level.count);
  node.SetHeapStart(heapStart);
  for (int i = 0; i < level.count; ++i) {
    std::uint8_t* entry = node.Entry(i);
    Put16(entry + kEntryKeyOffset, Get16(entry + kEntryKeyOffset) + heapStart);
  }
  std::uint8_t* descriptorsEnd = node.Entry(level.count);
  std::uint8_t* heap = node.Bytes() + heapStart;
  std::memset(descriptorsEnd, 0, static_cast<std::size_t>(heap - descriptorsEnd));
  if (keyBytes > 0) std::memcpy(heap, level.keys.data(), level.keys.size());
  const std::size_t size = level.bytes.size();
  if (file_.WriteAt(node.Bytes(), size, static_cast<std::uint64_t>(level.block) * size) !=
      static_cast<long>(size)) {
    return Fail();
  }
  level.previous = level.block;
  level.block = next;
  level.count = 0;
  level.keys.clear();
  return true;
}

bool BulkLoad::HandUp(std::size_t at, const char* key, int length, std::int32_t value,
                      std::int32_t child) {
  if (at == levels_.size()) {
    // The level below has just opened its second node: the first is the leftmost child here.
    std::int32_t block = 0;
    if (!Allocate(&block)) return false;
    MakeLevel(false, block, levels_[at - 1].previous);
  }
  Level& level = levels_[at];
  const bool shared =
      level.count > 0 &&
      compare_(key, static_cast<std::int16_t>(length), level.keys.data() + level.lastKeyAt,
               static_cast<std::int16_t>(level.lastKeyLength)) == 0;
  if (Fits(level, shared, length)) {
    Append(level, key, length, shared, value, child);
    return true;
  }
  // The child opens the next node of this level, as its leftmost child and without its key,
  // which instead becomes that node's separator one level up.
  std::int32_t block = 0;
  if (!Allocate(&block) || !WriteNode(level, block)) return false;
  level.leftmost = child;
  return HandUp(at + 1, key, length, value, block);
}

bool BulkLoad::AddEntry(const char* key, std::int16_t length, std::int32_t value) {
  if (failed_ || length < 0 || length > nodeSize_ - kNodeOverhead) return Fail();
  if (levels_.empty()) {
    std::int32_t block = 0;
    if (!Allocate(&block)) return false;
    firstLeaf_ = block;
    MakeLevel(true, block, 0);
    runKey_.assign(key, static_cast<std::size_t>(length));
    Append(levels_[0], runKey_.data(), length, false, value, 0);
    lastValue_ = value;
    return true;
  }
  const int order =
      compare_(key, length, runKey_.data(), static_cast<std::int16_t>(runKey_.size()));
  if (order < 0 || (order == 0 && value <= lastValue_)) return Fail();
  if (order > 0) runKey_.assign(key, static_cast<std::size_t>(length));
  lastValue_ = value;
  // The key goes in with the bytes and length of the run's first entry, as the engine stores a
  // key next to an equal one.
  const char* spelled = runKey_.data();
  const int spelledLength = static_cast<int>(runKey_.size());
  Level& leaf = levels_[0];
  const bool shared = order == 0 && leaf.count > 0;
  if (Fits(leaf, shared, spelledLength)) {
    Append(leaf, spelled, spelledLength, shared, value, 0);
    return true;
  }
  std::int32_t block = 0;
  if (!Allocate(&block) || !WriteNode(leaf, block)) return false;
  Append(leaf, spelled, spelledLength, false, value, 0);
  return HandUp(1, spelled, spelledLength, value, block);
}

bool BulkLoad::WriteRest() {
  if (failed_) return false;
  IndexHeader header;
  header.nodeSize = nodeSize_;
  for (Level& level : levels_) {
    if (!WriteNode(level, 0)) return false;
  }
  if (!levels_.empty()) {
    header.root = levels_.back().previous;
    header.height = static_cast<std::int16_t>(levels_.size());
    header.firstLeaf = firstLeaf_;
    header.lastLeaf = levels_.front().previous;
  }
  header.lastBlock = lastBlock_;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(nodeSize_), 0);
  EncodeHeader(header, block.data());
  if (file_.WriteAt(block.data(), block.size(), 0) != static_cast<long>(block.size())) {
    return Fail();
  }
  failed_ = true;  // the file is complete: nothing more goes in
  return true;
}

Result BulkLoad::Add(const char* key, std::int16_t length, std::int32_t value) {
  return AddEntry(key, length, value) ? Result::kOk : Result::kFailed;
}

Result BulkLoad::Finish() { return WriteRest() ? Result::kOk : Result::kFailed; }

}  // namespace btindex
