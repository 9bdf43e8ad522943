// The integrity check walks the tree from the root with the key bounds each subtree must keep,
// reading blocks straight from the file, and stops at the first rule that does not hold.
#include "shared/index/check.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/platform.h"

namespace btindex {

namespace {

// A key bound handed down to a subtree; absent at the ends of the key space.
struct Bound {
  bool present = false;
  std::string key;
  // Entries are ordered by key and then by value, so a bound needs both: a run of equal keys may
  // be split between two nodes, and then only the value tells the sides apart.
  std::int32_t value = 0;
};

class Checker {
 public:
  Checker(platform::File& file, std::int64_t fileSize, CompareFunction compare, CheckReport* report)
      : file_(file), fileSize_(fileSize), compare_(compare), report_(report) {}

  bool Run() {
    // The header comes first because its last block and height size both tables, and every later
    // index is checked against them.
    if (!CheckHeader()) return false;
    used_.assign(static_cast<std::size_t>(header_.lastBlock) + 1, false);
    levels_.assign(static_cast<std::size_t>(header_.height), {});
    // An empty index has root 0 and height 0, so the walk is skipped and the level table stays
    // empty.
    if (header_.root != 0 && !CheckNode(header_.root, 1, Bound{}, Bound{})) return false;
    // The free chain is followed after the tree walk, so that a block both in the tree and on the
    // chain is found already marked.
    if (!CheckChains() || !CheckFreeChain()) return false;
    // Starts at 1 because block 0 is the header. Each other block must by now have been marked by
    // the tree or by the free chain.
    for (std::int32_t b = 1; b <= header_.lastBlock; ++b) {
      if (!used_[static_cast<std::size_t>(b)])
        return Problem("block %d is not part of the index", b);
    }
    report_->height = header_.height;
    report_->blocks = header_.lastBlock;
    // Share of the space after the node headers that is in use, over tree nodes only: 3 nodes with
    // 400 such bytes each and 900 used give 0.75. The test for no nodes avoids dividing by zero in
    // an empty index.
    report_->fill = nodes_ == 0
                        ? 0.0
                        : static_cast<double>(usedBytes_) /
                              (static_cast<double>(nodes_) * (header_.nodeSize - kNodeHeaderBytes));
    return true;
  }

 private:
  // Returns false so that a failing check can report and return in one statement. The format is
  // argument 2 for the attribute because the implicit object pointer counts as argument 1. Text
  // beyond 255 characters is cut off.
  bool Problem(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (report_->problem.empty()) report_->problem = text;
    return false;
  }

  // Needs the node size to be set already. The offset is computed in 64 bits, and a short read
  // counts as a failure. A Node made over these bytes must not outlive the vector.
  bool Read(std::int32_t block, std::vector<std::uint8_t>& bytes) {
    bytes.assign(static_cast<std::size_t>(header_.nodeSize), 0);
    auto offset = static_cast<std::uint64_t>(block) * static_cast<std::uint64_t>(header_.nodeSize);
    if (file_.ReadAt(bytes.data(), bytes.size(), offset) != static_cast<long>(bytes.size())) {
      return Problem("block %d cannot be read", block);
    }
    return true;
  }

  bool CheckHeader() {
    std::uint8_t size[2];
    if (fileSize_ < 2 || file_.ReadAt(size, 2, 0) != 2) return Problem("the file has no header");
    header_.nodeSize = Get16(size);
    if (header_.nodeSize < kMinNodeSize)
      return Problem("node size %d is below %d", header_.nodeSize, kMinNodeSize);
    if (fileSize_ < header_.nodeSize) return Problem("the file is shorter than one block");
    std::vector<std::uint8_t> block;
    header_.lastBlock = 0;
    if (!Read(0, block)) return false;
    if (!HeaderChecksumMatches(block.data())) return Problem("header checksum does not match");
    header_ = DecodeHeader(block.data());
    for (int i = kHeaderBytes; i < header_.nodeSize; ++i) {
      if (block[static_cast<std::size_t>(i)] != 0) return Problem("header byte %d is not zero", i);
    }
    const IndexHeader& h = header_;
    if (h.lastBlock < 0 || (static_cast<std::int64_t>(h.lastBlock) + 1) * h.nodeSize != fileSize_) {
      return Problem("last block %d does not match the file size %lld", h.lastBlock,
                     static_cast<long long>(fileSize_));
    }
    for (std::int32_t b : {h.root, h.firstLeaf, h.lastLeaf, h.freeChain}) {
      if (b < 0 || b > h.lastBlock) return Problem("header names block %d outside the file", b);
    }
    if (h.height < 0 || h.height > kMaxHeight) return Problem("height %d is impossible", h.height);
    bool empty = h.root == 0;
    if (empty != (h.height == 0) || empty != (h.firstLeaf == 0) || empty != (h.lastLeaf == 0)) {
      return Problem("root %d, height %d, first leaf %d and last leaf %d disagree", h.root,
                     h.height, h.firstLeaf, h.lastLeaf);
    }
    return true;
  }

  // Negative when entry i sorts before the given pair. Values decide only between equal keys, so
  // ("ab", 3) comes before ("ab", 7); they are compared rather than subtracted, which could
  // overflow.
  int Compare(const Node& node, int i, const char* key, int length, std::int32_t value) const {
    int c = compare_(node.Key(i), static_cast<std::int16_t>(node.KeyLength(i)), key,
                     static_cast<std::int16_t>(length));
    if (c != 0) return c;
    return node.Value(i) < value ? -1 : (node.Value(i) > value ? 1 : 0);
  }

  int Compare(const Node& node, int i, const Bound& bound) const {
    return Compare(node, i, bound.key.data(), static_cast<int>(bound.key.size()), bound.value);
  }

  // Counts, heap bounds, zero gap, packed keys and truthful sharing.
  bool CheckLayout(std::int32_t block, const Node& node) {
    int count = node.Count();
    int d = node.EntryBytes();
    // Only whole descriptors count: 100 bytes of room with 12-byte descriptors hold 8.
    int capacity = node.Room() / d;
    // A leaf needs at least one entry, while a branch may have none and hold just its leftmost
    // child. Testing the count first keeps the descriptor reads below inside the block.
    if (count < (node.IsLeaf() ? 1 : 0) || count > capacity) {
      return Problem("block %d holds %d descriptors", block, count);
    }
    int heap = node.HeapStart();
    int descriptorsEnd = kNodeHeaderBytes + count * d;
    if (heap < descriptorsEnd || heap > node.Size())
      return Problem("block %d has heap start %d", block, heap);
    for (int i = descriptorsEnd; i < heap; ++i) {
      if (node.Bytes()[i] != 0) return Problem("block %d: gap byte %d is not zero", block, i);
    }
    // Where the next unshared key must start. With the heap at 100 in a block of 112 bytes and key
    // lengths 5, 5 (shared) and 7, the keys start at 100, 100 and 105, and the cursor goes 105,
    // 105, 112, which is the block end.
    int expected = heap;
    for (int i = 0; i < count; ++i) {
      int offset = node.KeyOffset(i), length = node.KeyLength(i);
      // Must precede the comparison below, which reads the key's bytes; the previous key passed
      // this same test one round earlier.
      if (length < 0 || offset < heap || offset + length > node.Size()) {
        return Problem("block %d: key %d lies outside the heap", block, i);
      }
      bool shared = i > 0 && node.SharesKey(i, i - 1);
      if (shared && compare_(node.Key(i - 1), static_cast<std::int16_t>(node.KeyLength(i - 1)),
                             node.Key(i), static_cast<std::int16_t>(length)) != 0) {
        return Problem("block %d: key %d shares the bytes of a different key", block, i);
      }
      if (!shared && offset != expected) return Problem("block %d: key %d is not packed", block, i);
      expected = offset + length;
    }
    if (expected != node.Size())
      return Problem("block %d: keys end at %d, not at the block end", block, expected);
    if (!node.IsLeaf()) {
      // Index -1 is the leftmost child, so a branch with n descriptors has n + 1 children.
      for (int i = -1; i < count; ++i) {
        if (node.Child(i) < 1 || node.Child(i) > header_.lastBlock) {
          return Problem("block %d: child %d names block %d", block, i, node.Child(i));
        }
      }
    }
    usedBytes_ += node.Used(0, count - 1);
    ++nodes_;
    return true;
  }

  // Strictly ascending entries, all at or above `low` and below `high`.
  bool CheckOrder(std::int32_t block, const Node& node, const Bound& low, const Bound& high) {
    int count = node.Count();
    for (int i = 0; i < count; ++i) {
      // Comparing neighbours is enough to order the whole node. Equality fails too, so a key may
      // repeat only with a higher value.
      if (i > 0 && Compare(node, i - 1, node.Key(i), node.KeyLength(i), node.Value(i)) >= 0) {
        return Problem("block %d: entry %d is not above entry %d", block, i, i - 1);
      }
      // The low bound is inclusive and the high one exclusive: between separators ("m", 5) and
      // ("t", 1) a node may hold ("m", 5) but not ("t", 1). Separators inside branches are held to
      // the same bounds.
      if (low.present && Compare(node, i, low) < 0) {
        return Problem("block %d: entry %d lies below its separator", block, i);
      }
      if (high.present && Compare(node, i, high) >= 0) {
        return Problem("block %d: entry %d is not below the next separator", block, i);
      }
    }
    return true;
  }

  static Bound BoundOf(const Node& node, int i) {
    return Bound{true, std::string(node.Key(i), static_cast<std::size_t>(node.KeyLength(i))),
                 node.Value(i)};
  }

  // Visits children left to right, so each level's list ends up in tree order, which CheckChains
  // relies on. Each call keeps its own block buffer until its subtree is done, so at most one
  // block per level is in memory.
  bool CheckNode(std::int32_t block, int depth, const Bound& low, const Bound& high) {
    if (block < 1 || block > header_.lastBlock)
      return Problem("a child link names block %d", block);
    if (used_[static_cast<std::size_t>(block)])
      return Problem("block %d is referenced twice", block);
    // Marked before descending, so a link back to an ancestor is caught as a second reference
    // instead of recursing again.
    used_[static_cast<std::size_t>(block)] = true;
    // Must come before the level table is indexed by depth, as the table has just one list per
    // level of the height.
    if (depth > header_.height)
      return Problem("block %d lies deeper than the height %d", block, header_.height);
    std::vector<std::uint8_t> bytes;
    if (!Read(block, bytes)) return false;
    Node node(bytes.data(), header_.nodeSize);
    if (node.FirstWord() == 0) return Problem("block %d is a free block inside the tree", block);
    levels_[static_cast<std::size_t>(depth - 1)].push_back(block);
    // Layout goes first because CheckOrder reads keys through offsets and lengths that only
    // CheckLayout has verified.
    if (!CheckLayout(block, node) || !CheckOrder(block, node, low, high)) return false;
    if (node.IsLeaf()) {
      if (depth != header_.height)
        return Problem("leaf %d lies at depth %d, height is %d", block, depth, header_.height);
      report_->entries += node.Count();
      return true;
    }
    if (depth == header_.height) return Problem("branch %d lies at leaf depth", block);
    int count = node.Count();
    // Child i covers the entries from separator i up to separator i + 1. With two separators S0
    // and S1 the ranges are low to S0, S0 to S1, and S1 to high, so the outer children inherit
    // this node's own bounds.
    for (int i = -1; i < count; ++i) {
      Bound childLow = i < 0 ? low : BoundOf(node, i);
      Bound childHigh = i + 1 < count ? BoundOf(node, i + 1) : high;
      if (!CheckNode(node.Child(i), depth + 1, childLow, childHigh)) return false;
    }
    return true;
  }

  // Reads the block a second time, since the walk kept only block numbers.
  bool LinksOf(std::int32_t block, std::int32_t* previous, std::int32_t* next) {
    std::vector<std::uint8_t> bytes;
    if (!Read(block, bytes)) return false;
    Node node(bytes.data(), header_.nodeSize);
    *previous = node.Previous();
    *next = node.Next();
    return true;
  }

  // Each level, in tree order, must be the chain that previous and next links describe.
  bool CheckChains() {
    for (std::size_t level = 0; level < levels_.size(); ++level) {
      const std::vector<std::int32_t>& nodes = levels_[level];
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::int32_t previous = 0, next = 0;
        if (!LinksOf(nodes[i], &previous, &next)) return false;
        // For a level listed as 4, 9, 2, block 4 must link to 0 and 9, block 9 to 4 and 2, and
        // block 2 to 9 and 0.
        std::int32_t wantPrevious = i == 0 ? 0 : nodes[i - 1];
        std::int32_t wantNext = i + 1 == nodes.size() ? 0 : nodes[i + 1];
        if (previous != wantPrevious || next != wantNext) {
          return Problem("block %d on level %zu links to %d and %d, not %d and %d", nodes[i],
                         level + 1, previous, next, wantPrevious, wantNext);
        }
      }
    }
    if (!levels_.empty()) {
      // The last list is the leaf level because there is one list per level, root first.
      const std::vector<std::int32_t>& leaves = levels_.back();
      if (leaves.empty() || leaves.front() != header_.firstLeaf ||
          leaves.back() != header_.lastLeaf) {
        return Problem("first leaf %d or last leaf %d is not at an end of the leaf level",
                       header_.firstLeaf, header_.lastLeaf);
      }
    }
    return true;
  }

  bool CheckFreeChain() {
    for (std::int32_t b = header_.freeChain; b != 0;) {
      // The marks also end the loop when the chain runs in a circle, since a block met again is
      // already marked.
      if (b < 1 || b > header_.lastBlock || used_[static_cast<std::size_t>(b)]) {
        return Problem("the free chain reaches block %d twice or outside the file", b);
      }
      used_[static_cast<std::size_t>(b)] = true;
      std::vector<std::uint8_t> bytes;
      if (!Read(b, bytes)) return false;
      Node node(bytes.data(), header_.nodeSize);
      if (node.FirstWord() != 0) return Problem("block %d on the free chain is in use", b);
      // A free block keeps the next link of the chain in its previous field, and 0 ends the chain.
      b = node.Previous();
    }
    return true;
  }

  platform::File& file_;
  std::int64_t fileSize_;
  CompareFunction compare_;
  CheckReport* report_;
  IndexHeader header_;
  // Indexed by block number; set by the tree walk and then by the free chain.
  std::vector<bool> used_;
  std::vector<std::vector<std::int32_t>> levels_;
  std::int64_t usedBytes_ = 0;
  std::int64_t nodes_ = 0;
};

}  // namespace

Result CheckIndexFile(platform::FolderNames& names, std::string_view localPath,
                      CompareFunction compare, CheckReport* report) {
  *report = CheckReport{};
  platform::File file = platform::OpenForRead(names, localPath);
  if (!file.IsOpen()) {
    report->problem = "the file cannot be opened";
    return Result::kFailed;
  }
  Checker checker(file, file.Size(), compare != nullptr ? compare : BtDefaultCompare, report);
  return checker.Run() ? Result::kOk : Result::kFailed;
}

}  // namespace btindex
