// Inside the index engine: the records behind handles and files, pinned nodes, and the node-level
// steps that search, insertion and overflow share.
#pragma once

#include <cstdint>
#include <string>

#include "shared/index/btree.h"
#include "shared/index/cache.h"
#include "shared/index/layout.h"

namespace btindex {

// Operation codes and step codes recorded in the diagnostics (the error kinds are in btree.h).
enum Operation : std::int16_t {
  kOpInit = 1,
  kOpTerminate = 2,
  kOpClose = 3,
  kOpCreate = 4,
  kOpFlush = 5,
  kOpOpen = 6,
  kOpNext = 9,
  kOpGetKey = 12,
  kOpKeyLength = 13,
  kOpInsert = 14,
  kOpFind = 17,
  kOpFindEntry = 18,
  kOpSavePosition = 19,
  kOpRestorePosition = 20,
  kOpBufferSize = 22,
};
enum ErrorWhere : std::int16_t {
  kAtCreate = 1,
  kAtOpen = 2,
  kAtStop = 3,
  kAtStart = 4,
  kAtFreeCache = 5,
  kAtAllocFile = 6,
  kAtReadHeader = 7,
  kAtWriteHeader = 8,
  kAtInitHeader = 9,
  kAtCheckHandle = 10,
  kAtAllocHandle = 11,
  kAtFreeHandle = 12,
  kAtReadValue = 13,
  kAtReadKey = 15,
  kAtStep = 16,
  kAtClose = 18,
  kAtCompareKey = 19,
  kAtDescend = 20,
  kAtNodeInsert = 21,
  kAtFirstInsert = 22,
  kAtAllocBlock = 23,
  kAtChildKind = 24,
  kAtShiftRight = 28,
  kAtShiftLeft = 29,
  kAtChooseChild = 30,
  kAtLeftmostLeaf = 31,
  kAtNeighbourLink = 33,
  kAtBulkMove = 34,
  kAtGrowRoot = 38,
  kAtNeighbourNext = 39,
  kAtSeparators = 42,
  kAtFlush = 49,
  kAtRestore = 50,
};

// Nested overflows of one request (a split inserting into a node that overflows in turn) stay
// few in a sound tree; more means the file is damaged.
inline constexpr int kMaxOverflowDepth = 8;
// Blocks one insertion may append: a split for each nested overflow on each level. A sound tree
// needs a few more than its height; an insertion that wants more is going round a damaged file,
// and stopping it keeps the file from growing without end.
inline constexpr std::int32_t kInsertionGrowth = kMaxHeight * kMaxOverflowDepth;

struct IndexFile {
  Engine* engine = nullptr;  // the engine it is open in
  IndexHeader header;        // the authority while open; reaches block 0 on flush or close
  int openCount = 0;
  CachedFile* cached = nullptr;
  std::string name;
  bool changed = false;  // entries were inserted since the header was last written
  IndexFile* next = nullptr;
};

// A cursor's state is kOk (on the entry at block and slot), kUnpositioned or kEnd; a saved
// position in state kFailed holds nothing.
struct Cursor {
  Result state = Result::kUnpositioned;
  std::int32_t block = -1;
  std::int16_t slot = -1;
};

struct IndexHandle {
  IndexFile* file = nullptr;
  CompareFunction compare = BtDefaultCompare;
  Cursor cursor;
  Cursor saved{Result::kFailed, -1, -1};  // nothing saved
  IndexHandle* next = nullptr;
};

// The engine a live file belongs to.
inline Engine& EngineOf(const IndexFile* file) { return *file->engine; }
inline Engine& EngineOf(const IndexHandle* handle) { return *handle->file->engine; }

// Records the operation and clears kind and where, so that they always describe this operation.
void BeginOperation(Engine& engine, std::int16_t operation);
// Records kind and where and returns kFailed.
Result Fail(Engine& engine, std::int16_t kind, std::int16_t where);
// Records a failed node read: kind 20 when it met a free block, else kind 6.
Result FailRead(Engine& engine, std::int16_t where);
// Takes a file opened for reading for update before its first change: kOk, or kFailed (kind 2).
[[nodiscard]] Result TakeForUpdate(IndexFile* file);
// True when the handle and its file are live in the engine; otherwise records kind 15 or 14
// (where 10).
bool CheckHandle(Engine& engine, const IndexHandle* handle);

// A node pinned in the cache; unpinned when it goes out of scope unless released before.
class PinnedNode {
 public:
  PinnedNode() = default;
  PinnedNode(const PinnedNode&) = delete;
  PinnedNode& operator=(const PinnedNode&) = delete;
  ~PinnedNode() { (void)Unpin(); }

  // Reads and checks a node (block 1..last block, sound layout, not free): false on failure,
  // for which the caller records kind 6 with its own step.
  [[nodiscard]] bool Read(IndexFile* file, std::int32_t block);
  // Takes over a block pinned by the caller.
  void Adopt(IndexFile* file, std::int32_t block, std::uint8_t* data);
  [[nodiscard]] bool Unpin();
  [[nodiscard]] bool ReleaseDirty();
  // Releases dirty if `dirty`, else unpins.
  [[nodiscard]] bool Release(bool dirty) { return dirty ? ReleaseDirty() : Unpin(); }

  std::int32_t Block() const { return block_; }
  Node View() const { return Node(data_, file_->header.nodeSize); }

 private:
  IndexFile* file_ = nullptr;
  std::int32_t block_ = 0;
  std::uint8_t* data_ = nullptr;
};

// ---- Node-level steps -----------------------------------------------------------------------

struct InsertRequest {
  const char* key = nullptr;
  std::int16_t length = 0;
  std::int32_t value = 0;
  bool allowDuplicates = true;
  std::int32_t child = 0;  // separators going into a branch
};

// What an insertion into a node did, as the level above needs to know it: stored without a
// change of shape, or the node split or gave entries to a neighbour (with the request stored
// along), so that separators above must be repaired. A shift to a neighbour that moved nothing
// leaves the node kUnchanged.
enum class NodeChange { kFailed, kUnchanged, kStored, kSplit, kShifted, kShiftedAndStored };
inline bool NeedsRepair(NodeChange change) {
  return change == NodeChange::kSplit || change == NodeChange::kShifted ||
         change == NodeChange::kShiftedAndStored;
}
// Whether a request fits at a slot of a node, or, for the steps that store it when it does,
// whether it was stored.
enum class Fit { kFailed, kFits, kTooLarge };

// Compares (key, value) with entry i: -1 when the pair sorts first, 0 equal, 1 after.
int CompareEntry(const IndexHandle* handle, const char* key, std::int16_t length,
                 std::int32_t value, const Node& node, int i);
// Slot of the first entry at or after (key, value): kFound when it is that entry, kGreater when
// it is greater, kEnd when every entry is smaller (slot = count).
Result NodeSearch(const IndexHandle* handle, const Node& node, const char* key, std::int16_t length,
                  std::int32_t value, int* slot);
// Reads the cursor's leaf and checks the slot; records kind 6 or 16 with `where` on failure.
[[nodiscard]] bool ReadCursorLeaf(IndexHandle* handle, PinnedNode& leaf, std::int16_t where);

// Slot for the request in the node (-1 in a branch: it becomes the leftmost child): kOk, or
// kFailed when the entry exists already (kind 18) or a read failed.
Result InsertionSlot(IndexHandle* handle, const InsertRequest& request, const Node& node,
                     int* slot);
// Inserts the request into the node in `block`, handling overflow.
NodeChange NodeInsert(IndexHandle* handle, const InsertRequest& request, std::int32_t block,
                      std::int32_t parent, int parentSlot);
// Whether the request fits at the slot.
Fit FitTest(IndexHandle* handle, const InsertRequest& request, const Node& node, int slot);
// Stores the request at the slot (slot -1 of a branch: as the new leftmost child): kOk, or
// kFailed.
Result Place(IndexHandle* handle, const InsertRequest& request, std::int32_t block, Node node,
             int slot);
// Removes entry k (slot -1 of a branch: the leftmost child); nothing when k names no entry. A
// leaf's cursors on later slots move down; those on the entry itself go to (toBlock, toSlot).
void RemoveEntry(IndexFile* file, std::int32_t block, Node node, int k, std::int32_t toBlock,
                 int toSlot);
// Allocates a zeroed block, pinned: false on failure (recorded with where 23).
[[nodiscard]] bool AllocateBlock(IndexFile* file, PinnedNode& out);
// Pins the leftmost leaf below `block`: false on failure (recorded with where 31).
[[nodiscard]] bool FindLeftmostLeaf(IndexFile* file, std::int32_t block, PinnedNode& leaf);
// Handles a request that does not fit at slot s of the pinned node.
NodeChange Overflow(IndexHandle* handle, const InsertRequest& request, std::int32_t block,
                    Node node, int s, std::int32_t parent, int parentSlot);

// ---- Cursor keeping for every handle on a file ----------------------------------------------

// Cursors on `block` at a slot >= `from` move by `delta`.
void ShiftCursors(IndexFile* file, std::int32_t block, int from, int delta);
// Cursors on (block, slot) move to (toBlock, toSlot).
void MoveCursors(IndexFile* file, std::int32_t block, int slot, std::int32_t toBlock, int toSlot);
// Cursors on `block` at a slot >= `from` move to `toBlock`, slot - from.
void MoveCursorTail(IndexFile* file, std::int32_t block, int from, std::int32_t toBlock);

}  // namespace btindex
