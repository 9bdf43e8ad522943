// The bytes of an index file: a header block, then leaf and branch nodes of one fixed size, every
// number little-endian. This layout is the contract between the program that writes an index and
// the program that searches it; everything here reads or writes those bytes and nothing else.
#pragma once

#include <cstdint>

#include "platform/little_endian.h"

namespace btindex {

// ---- Little-endian fields -------------------------------------------------------------------
// The engine's fields are signed; a 16-bit one is written from the low bytes of the value.

inline std::int16_t Get16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(platform::GetLittle16(p));
}
inline std::int32_t Get32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(platform::GetLittle32(p));
}
inline void Put16(std::uint8_t* p, std::int32_t v) {
  platform::PutLittle16(p, static_cast<std::uint16_t>(v));
}
inline void Put32(std::uint8_t* p, std::int32_t v) {
  platform::PutLittle32(p, static_cast<std::uint32_t>(v));
}

// ---- Header block (block 0) -----------------------------------------------------------------
//
// Offset  Size  Meaning
//      0     2  node size: bytes in every block, 39 to 32767
//      2     4  root node; 0 = the index is empty
//      6     4  highest block number allocated so far; 0 in a new file
//     10     4  leftmost leaf; 0 when empty
//     14     4  rightmost leaf; 0 when empty
//     18     4  first free block; 0 = none
//     22     2  height: 0 when empty, 1 when the root is a leaf, +1 per branch level
//     24     4  checksum: XOR of the twelve 16-bit words at 0..22, zero-extended
//     28  rest  zero
inline constexpr int kHeaderNodeSize = 0;
inline constexpr int kHeaderRoot = 2;
inline constexpr int kHeaderLastBlock = 6;
inline constexpr int kHeaderFirstLeaf = 10;
inline constexpr int kHeaderLastLeaf = 14;
inline constexpr int kHeaderFreeChain = 18;
inline constexpr int kHeaderHeight = 22;
inline constexpr int kHeaderChecksum = 24;
inline constexpr int kHeaderBytes = 28;
static_assert(kHeaderChecksum == 12 * 2, "the checksum covers twelve words");
static_assert(kHeaderBytes == kHeaderChecksum + 4);

inline constexpr int kMinNodeSize = 39;
inline constexpr int kDefaultNodeSize = 512;
// No legal tree is this deep (a file holds at most 2^31 bytes); a taller header or a longer
// descent is a damaged file.
inline constexpr int kMaxHeight = 32;

// The header as kept in memory while a file is open; the checksum is recomputed on every write.
struct IndexHeader {
  std::int16_t nodeSize = 0;
  std::int32_t root = 0;
  std::int32_t lastBlock = 0;
  std::int32_t firstLeaf = 0;
  std::int32_t lastLeaf = 0;
  std::int32_t freeChain = 0;
  std::int16_t height = 0;
  bool operator==(const IndexHeader&) const = default;
};

// XOR of the 16-bit words at offsets 0 to 22.
std::uint32_t HeaderChecksum(const std::uint8_t* block);
// Reads the fields (not the checksum) from block 0.
IndexHeader DecodeHeader(const std::uint8_t* block);
// Stores the fields and a fresh checksum into block 0; the reserved bytes are left as they are.
void EncodeHeader(const IndexHeader& header, std::uint8_t* block);
// True when the stored 32-bit checksum equals the recomputed one.
bool HeaderChecksumMatches(const std::uint8_t* block);

// ---- Nodes ----------------------------------------------------------------------------------
//
// Node header (every block other than 0):
// Offset  Size  Meaning
//      0     4  -1 in a leaf; in a branch the leftmost child; 0 in a free block
//      4     4  left neighbour on the same level, 0 if none (free block: next free block)
//      8     4  right neighbour on the same level, 0 if none
//     12     2  descriptor count; in a branch -1 = no child at all, 0 = only the leftmost child
//     14     2  heap start: offset of the lowest key byte; the node size when no key is stored
//     16     -  descriptors in entry order, then zeros, then the key heap up to the block's end
//
// Leaf descriptor (8 bytes)          Branch descriptor (12 bytes)
//      0     2  key offset                0..7 as in a leaf
//      2     2  key length                8     4  child: subtree starting at this key and value
//      4     4  value (signed)
//
// Keys lie in descriptor order and end at the block's last byte. A descriptor whose key equals
// (under the file's comparison) its neighbour's may point at the same bytes instead of a copy.
inline constexpr int kNodeKind = 0;
inline constexpr int kNodePrevious = 4;
inline constexpr int kNodeNext = 8;
inline constexpr int kNodeCount = 12;
inline constexpr int kNodeHeapStart = 14;
inline constexpr int kNodeHeaderBytes = 16;
inline constexpr int kEntryKeyOffset = 0;
inline constexpr int kEntryKeyLength = 2;
inline constexpr int kEntryValue = 4;
inline constexpr int kEntryChild = 8;
inline constexpr int kLeafEntryBytes = 8;
inline constexpr int kBranchEntryBytes = 12;
inline constexpr std::int32_t kLeafKind = -1;
static_assert(kEntryValue + 4 == kLeafEntryBytes);
static_assert(kEntryChild + 4 == kBranchEntryBytes);
// The longest key a node can hold: a branch with its one descriptor and that key.
inline constexpr int kNodeOverhead = kNodeHeaderBytes + kBranchEntryBytes;
static_assert(kNodeOverhead == 28);

// A view of one node's bytes in a cache buffer; slot -1 of a branch is its leftmost child.
class Node {
 public:
  Node(std::uint8_t* bytes, int size) : b_(bytes), size_(size) {}

  std::uint8_t* Bytes() const { return b_; }
  int Size() const { return size_; }
  std::int32_t FirstWord() const { return Get32(b_ + kNodeKind); }
  bool IsLeaf() const { return FirstWord() == kLeafKind; }
  int EntryBytes() const { return IsLeaf() ? kLeafEntryBytes : kBranchEntryBytes; }
  std::int32_t Previous() const { return Get32(b_ + kNodePrevious); }
  std::int32_t Next() const { return Get32(b_ + kNodeNext); }
  int Count() const { return Get16(b_ + kNodeCount); }
  int HeapStart() const { return Get16(b_ + kNodeHeapStart); }
  void SetFirstWord(std::int32_t v) { Put32(b_ + kNodeKind, v); }
  void SetPrevious(std::int32_t v) { Put32(b_ + kNodePrevious, v); }
  void SetNext(std::int32_t v) { Put32(b_ + kNodeNext, v); }
  void SetCount(int v) { Put16(b_ + kNodeCount, v); }
  void SetHeapStart(int v) { Put16(b_ + kNodeHeapStart, v); }

  std::uint8_t* Entry(int i) const { return b_ + kNodeHeaderBytes + i * EntryBytes(); }
  int KeyOffset(int i) const { return Get16(Entry(i) + kEntryKeyOffset); }
  int KeyLength(int i) const { return Get16(Entry(i) + kEntryKeyLength); }
  const char* Key(int i) const { return reinterpret_cast<const char*>(b_ + KeyOffset(i)); }
  std::int32_t Value(int i) const { return Get32(Entry(i) + kEntryValue); }
  std::int32_t Child(int i) const { return i < 0 ? FirstWord() : Get32(Entry(i) + kEntryChild); }
  // True when descriptors i and j point at the same key bytes.
  bool SharesKey(int i, int j) const {
    return KeyOffset(i) == KeyOffset(j) && KeyLength(i) == KeyLength(j);
  }
  // Bytes taken by descriptors i..j and their keys; 0 when j < i, i raised to 0 when negative.
  int Used(int i, int j) const {
    if (i < 0) i = 0;
    if (j < i) return 0;
    return KeyOffset(j) + KeyLength(j) - KeyOffset(i) + (j - i + 1) * EntryBytes();
  }
  int Room() const { return size_ - kNodeHeaderBytes; }

 private:
  std::uint8_t* b_;
  int size_;
};

// Makes a zeroed block an empty leaf or an empty branch (count -1) with the given links.
void InitLeaf(Node node, std::int32_t previous, std::int32_t next);
void InitBranch(Node node, std::int32_t leftmostChild, std::int32_t previous, std::int32_t next);

// True for a block on the free chain: first word 0, and not a new branch without children.
bool IsFreeBlock(const Node& node);

// True when a node read from disk can be used without reaching outside its block: count within
// capacity, keys packed inside the heap, links and children naming blocks 0..lastBlock (children
// 1..lastBlock). A free block (first word 0) passes; callers refuse it where a node is needed.
bool NodeIsSound(const Node& node, std::int32_t lastBlock);

// ---- Entry order ----------------------------------------------------------------------------

// Compares two keys; returns exactly -1 (key 1 first), 0 (equal) or 1 (key 2 first).
using CompareFunction = int (*)(const char* key1, std::int16_t length1, const char* key2,
                                std::int16_t length2);

// Byte-wise comparison after mapping ASCII capitals to small letters (the C locale's mapping);
// a shorter key that is a prefix of the other sorts first; the empty key sorts before all others.
int BtDefaultCompare(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2);

}  // namespace btindex
