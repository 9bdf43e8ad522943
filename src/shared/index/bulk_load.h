// An index file written bottom-up from entries that come in index order, without the engine and
// its cache: full leaves left to right with their neighbour links, above them each branch level
// with the separators of the level below, and last the header (no free blocks). It keeps one open
// node per level. The entries read back as if they had been inserted one at a time in that
// order: neighbouring equal keys share their bytes, and every entry of a run of equal keys is
// spelled as the first entry of the run, as the engine spells them wherever a node holds two
// entries of the longest key (in smaller nodes it keeps the spelling of an entry it places alone).
//
// Results (result.h): kOk when written, kFailed when not; after a failure every call fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/index/layout.h"
#include "shared/index/result.h"

namespace btindex {

class BulkLoad {
 public:
  // Writes into `file`, empty and open for writing, with nodes of `nodeSize` bytes (at least
  // kMinNodeSize) and keys ordered by `compare`.
  BulkLoad(platform::File& file, std::int16_t nodeSize, CompareFunction compare = BtDefaultCompare);

  // Appends the entry: kOk, or kFailed when it does not come after the one before in index
  // order, when its key is longer than a node holds (node size - kNodeOverhead), when the file
  // would outgrow the block numbers an offset can reach, or when a write failed. After a
  // failure nothing more is written and every call fails.
  [[nodiscard]] Result Add(const char* key, std::int16_t length, std::int32_t value);
  // Writes the nodes still open and then the header: kOk when the whole file was written.
  [[nodiscard]] Result Finish();

 private:
  [[nodiscard]] bool AddEntry(const char* key, std::int16_t length, std::int32_t value);
  [[nodiscard]] bool WriteRest();
  // The open node of one level: its block's bytes with the descriptors in place, and its keys
  // packed in entry order apart, to be moved to the block's end when the node is written.
  struct Level {
    bool leaf = true;
    std::int32_t block = 0;     // of the open node
    std::int32_t previous = 0;  // the node written before it on this level; 0 for the first
    std::int32_t leftmost = 0;  // in a branch: the open node's leftmost child
    int count = 0;
    int lastKeyAt = 0;  // in `keys`, of the last descriptor's key
    int lastKeyLength = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<char> keys;
  };

  [[nodiscard]] bool Allocate(std::int32_t* block);
  Level& MakeLevel(bool leaf, std::int32_t block, std::int32_t leftmost);
  bool Fits(const Level& level, bool shared, int length) const;
  void Append(Level& level, const char* key, int length, bool shared, std::int32_t value,
              std::int32_t child);
  // Writes the open node with its right neighbour `next` and opens the next node in `block`.
  [[nodiscard]] bool WriteNode(Level& level, std::int32_t next);
  // Gives level `at` the separator of a child that starts with (key, value).
  [[nodiscard]] bool HandUp(std::size_t at, const char* key, int length, std::int32_t value,
                            std::int32_t child);
  bool Fail();

  platform::File& file_;
  std::int16_t nodeSize_;
  CompareFunction compare_;
  std::vector<Level> levels_;  // the leaves first
  std::int32_t lastBlock_ = 0;
  std::int32_t firstLeaf_ = 0;
  std::string runKey_;  // the spelling of the run of equal keys the last entry belongs to
  std::int32_t lastValue_ = 0;
  bool failed_ = false;
};

}  // namespace btindex
