// Encoding of the header block, node initialisation, load-time node checks and key order.
#include "shared/index/layout.h"

#include <array>

#include "platform/ascii.h"

namespace btindex {

// Stops short of the checksum field itself, so the result is the same before and after the
// checksum is stored.
std::uint32_t HeaderChecksum(const std::uint8_t* block) {
  std::uint32_t sum = 0;
  for (int offset = 0; offset < kHeaderChecksum; offset += 2) {
    // Get16 returns a signed value; without the cast a word of 0x8000 would widen to 0xFFFF8000
    // and set the upper half of the sum.
    sum ^= static_cast<std::uint16_t>(Get16(block + offset));
  }
  return sum;
}

IndexHeader DecodeHeader(const std::uint8_t* block) {
  IndexHeader h;
  h.nodeSize = Get16(block + kHeaderNodeSize);
  h.root = Get32(block + kHeaderRoot);
  h.lastBlock = Get32(block + kHeaderLastBlock);
  h.firstLeaf = Get32(block + kHeaderFirstLeaf);
  h.lastLeaf = Get32(block + kHeaderLastLeaf);
  h.freeChain = Get32(block + kHeaderFreeChain);
  h.height = Get16(block + kHeaderHeight);
  return h;
}

void EncodeHeader(const IndexHeader& h, std::uint8_t* block) {
  Put16(block + kHeaderNodeSize, h.nodeSize);
  Put32(block + kHeaderRoot, h.root);
  Put32(block + kHeaderLastBlock, h.lastBlock);
  Put32(block + kHeaderFirstLeaf, h.firstLeaf);
  Put32(block + kHeaderLastLeaf, h.lastLeaf);
  Put32(block + kHeaderFreeChain, h.freeChain);
  Put16(block + kHeaderHeight, h.height);
  // Must come last, since the sum is taken from the bytes just stored in the block, not from `h`.
  Put32(block + kHeaderChecksum, static_cast<std::int32_t>(HeaderChecksum(block)));
}

bool HeaderChecksumMatches(const std::uint8_t* block) {
  // All 32 bits are compared, so a stored value above 0xFFFF can never match.
  return static_cast<std::uint32_t>(Get32(block + kHeaderChecksum)) == HeaderChecksum(block);
}

void InitLeaf(Node node, std::int32_t previous, std::int32_t next) {
  node.SetFirstWord(kLeafKind);
  node.SetPrevious(previous);
  node.SetNext(next);
  node.SetCount(0);
  node.SetHeapStart(node.Size());
}

void InitBranch(Node node, std::int32_t leftmostChild, std::int32_t previous, std::int32_t next) {
  node.SetFirstWord(leftmostChild);
  node.SetPrevious(previous);
  node.SetNext(next);
  // With a leftmost child of 0, as a split passes for its new node, only this -1 tells the branch
  // from a free block.
  node.SetCount(-1);
  node.SetHeapStart(node.Size());
}

namespace {

// Accepts 0, which in a link means no neighbour; children go through the stricter test in
// ChildrenInFile.
bool IsBlockNumber(std::int32_t block, std::int32_t lastBlock) {
  return block >= 0 && block <= lastBlock;
}

// Every key lies inside the heap, packed in descriptor order; a shared key repeats its
// neighbour's offset and length. Runs for every block read from disk, so it walks the raw
// descriptors once.
bool KeysArePacked(const Node& node, int count, int entryBytes) {
  // Relies on NodeIsSound having checked that `count` descriptors fit below the heap. Example: in
  // a 512-byte node with keys of 5 and 7 bytes the heap starts at 500, the descriptors read (500,
  // 5) and (505, 7), and `expected` goes 500, 505, 512.
  const std::uint8_t* entry = node.Bytes() + kNodeHeaderBytes;
  int expected = node.HeapStart();
  int previousOffset = -1, previousLength = -1;
  for (int i = 0; i < count; ++i, entry += entryBytes) {
    int offset = Get16(entry + kEntryKeyOffset);
    int length = Get16(entry + kEntryKeyLength);
    // Tested before sharing, so a length of -1 cannot match the starting value of
    // `previousLength`.
    if (length < 0) return false;
    bool shared = offset == previousOffset && length == previousLength;
    if (!shared && offset != expected) return false;
    expected = offset + length;
    if (expected > node.Size()) return false;
    previousOffset = offset;
    previousLength = length;
  }
  // Without keys this demands that the heap start equal the node size.
  return expected == node.Size();
}

bool ChildrenInFile(const Node& node, int count, std::int32_t lastBlock) {
  const std::uint8_t* entry = node.Bytes() + kNodeHeaderBytes;
  for (int i = 0; i < count; ++i, entry += kBranchEntryBytes) {
    std::int32_t child = Get32(entry + kEntryChild);
    // Block 0 is the header, so it is no valid child. The leftmost child is not in a descriptor;
    // NodeIsSound checks it as the first word.
    if (child < 1 || child > lastBlock) return false;
  }
  return true;
}

}  // namespace

bool IsFreeBlock(const Node& node) { return node.FirstWord() == 0 && node.Count() != -1; }

bool NodeIsSound(const Node& node, std::int32_t lastBlock) {
  std::int32_t first = node.FirstWord();
  if (IsFreeBlock(node)) return true;
  bool childless = first == 0;  // a new branch before it receives its first child
  if (first != kLeafKind && !childless && (first < 1 || first > lastBlock)) return false;
  if (!IsBlockNumber(node.Previous(), lastBlock) || !IsBlockNumber(node.Next(), lastBlock)) {
    return false;
  }
  int count = node.Count();
  int heapStart = node.HeapStart();
  int minimum = node.IsLeaf() ? 0 : -1;
  // Ten leaf entries need 16 + 80 = 96 bytes, so the heap may not start below 96. This has to
  // precede the descriptor walks below, which trust `count`.
  if (count < minimum || kNodeHeaderBytes + count * node.EntryBytes() > heapStart) return false;
  if (heapStart > node.Size()) return false;
  return KeysArePacked(node, count, node.EntryBytes()) &&
         (node.IsLeaf() || ChildrenInFile(node, count, lastBlock));
}

namespace {

constexpr std::array<std::uint8_t, 256> MakeLowerTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = static_cast<std::uint8_t>(platform::ToLowerAscii(static_cast<char>(c)));
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kLower = MakeLowerTable();

}  // namespace

// "ab" against "ABC" finds both common bytes equal after mapping, and the shorter length gives -1.
// Mapped bytes compare as unsigned, so those from 0x80 up sort after ASCII; SortPrefix orders its
// prefixes the same way, and the two must stay in step.
int BtDefaultCompare(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2) {
  if (length1 <= 0) return length2 <= 0 ? 0 : -1;
  if (length2 <= 0) return 1;
  int common = length1 < length2 ? length1 : length2;
  for (int i = 0; i < common; ++i) {
    // Most bytes compared are equal (neighbouring keys share prefixes); those need no mapping.
    if (key1[i] == key2[i]) continue;
    std::uint8_t a = kLower[static_cast<std::uint8_t>(key1[i])];
    std::uint8_t b = kLower[static_cast<std::uint8_t>(key2[i])];
    if (a != b) return a < b ? -1 : 1;
  }
  if (length1 == length2) return 0;
  return length1 < length2 ? -1 : 1;
}

}  // namespace btindex
