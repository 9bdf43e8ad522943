// Insertion: descent to the leaf, the insertion of one entry into one node, block allocation,
// and the repairs on the way back up (separators for changed children, a new root on top).
#include <cstring>

#include "shared/index/engine.h"

namespace btindex {

namespace {

class OverflowDepth {
 public:
  explicit OverflowDepth(Engine& engine) : engine_(engine) { ++engine_.overflowDepth; }
  ~OverflowDepth() { --engine_.overflowDepth; }
  bool TooDeep() const { return engine_.overflowDepth > kMaxOverflowDepth; }

 private:
  Engine& engine_;
};

bool KeysEqual(const IndexHandle* handle, const char* key, int length, const Node& node, int i) {
  return handle->compare(key, static_cast<std::int16_t>(length), node.Key(i),
                         static_cast<std::int16_t>(node.KeyLength(i))) == 0;
}

// The next block on the same level: false on failure (kind 6 or 20 with `where`; a node that
// names itself as its next is damaged).
bool RightNeighbour(IndexFile* file, std::int32_t block, std::int32_t* next, std::int16_t where) {
  PinnedNode node;
  if (!node.Read(file, block)) return FailRead(EngineOf(file), where), false;
  *next = node.View().Next();
  if (*next == block) return Fail(EngineOf(file), kErrDamaged, where), false;
  return true;
}

// kFound when the entry before the slot or the one at it has the request's key, kOk when
// neither has, kFailed on failure. At the end of a leaf the entry after the slot is the first of
// the next leaf. No leaf before needs a look: every leaf but the first starts with the entry its
// separator copies, so a request lands at slot 0 only in the first leaf.
Result NextToEqualKey(IndexHandle* handle, const InsertRequest& r, const Node& leaf, int slot) {
  const auto equal = [&](const Node& node, int i) {
    return KeysEqual(handle, r.key, r.length, node, i) ? Result::kFound : Result::kOk;
  };
  if (slot > 0 && equal(leaf, slot - 1) == Result::kFound) return Result::kFound;
  if (slot < leaf.Count()) return equal(leaf, slot);
  if (leaf.Next() == 0) return Result::kOk;
  PinnedNode next;
  if (!next.Read(handle->file, leaf.Next())) return FailRead(EngineOf(handle), kAtNodeInsert);
  Node view = next.View();
  if (!view.IsLeaf() || view.Count() < 1) {
    return Fail(EngineOf(handle), kErrDamaged, kAtNodeInsert);
  }
  return equal(view, 0);
}

// Records the failed read of a child whose kind decides how to go on.
NodeChange FailChildRead(Engine& engine) {
  (void)(engine.readFoundFree ? Fail(engine, kErrDamaged, kAtNodeInsert)
                              : Fail(engine, kErrRead, kAtChildKind));
  return NodeChange::kFailed;
}

// Records the failure and gives up the insertion.
NodeChange Failed(Engine& engine, std::int16_t kind, std::int16_t where) {
  (void)Fail(engine, kind, where);
  return NodeChange::kFailed;
}

// Inserts the descriptor at slot s, sharing the key bytes of an equal neighbour or adding them
// just below the key of the entry that follows.
void PlaceAt(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node node, int s) {
  int count = node.Count();
  int d = node.EntryBytes();
  std::uint8_t* bytes = node.Bytes();
  int offset = 0, length = r.length;
  bool shared = false;
  if (s < count && KeysEqual(handle, r.key, r.length, node, s)) {
    shared = true;
    offset = node.KeyOffset(s);
    length = node.KeyLength(s);
  } else if (s > 0 && KeysEqual(handle, r.key, r.length, node, s - 1)) {
    shared = true;
    offset = node.KeyOffset(s - 1);
    length = node.KeyLength(s - 1);
  }
  if (!shared) {
    offset = (s == count ? node.Size() : node.KeyOffset(s)) - r.length;
    int heap = node.HeapStart();
    std::memmove(bytes + heap - r.length, bytes + heap,
                 static_cast<std::size_t>(offset + r.length - heap));
    std::memcpy(bytes + offset, r.key, static_cast<std::size_t>(r.length));
    node.SetHeapStart(heap - r.length);
    for (int i = 0; i < s; ++i)
      Put16(node.Entry(i) + kEntryKeyOffset, node.KeyOffset(i) - r.length);
  }
  std::memmove(node.Entry(s + 1), node.Entry(s), static_cast<std::size_t>((count - s) * d));
  std::uint8_t* entry = node.Entry(s);
  Put16(entry + kEntryKeyOffset, offset);
  Put16(entry + kEntryKeyLength, length);
  Put32(entry + kEntryValue, r.value);
  if (!node.IsLeaf()) Put32(entry + kEntryChild, r.child);
  node.SetCount(count + 1);
  if (node.IsLeaf()) ShiftCursors(handle->file, block, s, 1);
}

// The first entry of the leftmost leaf below `child`, as a separator request for that child;
// the leaf stays pinned in `leaf` while the request points into it.
bool MakeSeparator(IndexFile* file, std::int32_t child, PinnedNode& leaf, InsertRequest* out) {
  if (!FindLeftmostLeaf(file, child, leaf)) return false;
  Node view = leaf.View();
  if (view.Count() < 1) return Fail(EngineOf(file), kErrDamaged, kAtLeftmostLeaf), false;
  *out = InsertRequest{view.Key(0), static_cast<std::int16_t>(view.KeyLength(0)), view.Value(0),
                       true, child};
  return true;
}

// Bytes a request needs at slot s: a descriptor, plus its key unless an equal neighbour's key
// is shared.
int Needed(const IndexHandle* handle, const char* key, int length, const Node& node, int s) {
  bool shared = (s > 0 && KeysEqual(handle, key, length, node, s - 1)) ||
                (s >= 0 && s < node.Count() && KeysEqual(handle, key, length, node, s));
  return node.EntryBytes() + (shared ? 0 : length);
}

// After the node in `at` split or shifted, moves `at` right along its level while the separator
// lies past it, so that the following (greater) separators go where this one went. A separator
// that became a node's leftmost child lost its key; that node holds it all the same.
bool FollowSeparator(IndexHandle* handle, PinnedNode& at, const InsertRequest& separator,
                     std::int16_t where) {
  for (std::int32_t steps = 0;; ++steps) {
    Node view = at.View();
    int k = 0;
    (void)NodeSearch(handle, view, separator.key, separator.length, separator.value, &k);
    if (k < view.Count() || view.Child(-1) == separator.child || view.Next() == 0) return true;
    if (steps > handle->file->header.lastBlock) {
      return Fail(EngineOf(handle), kErrDamaged, where), false;
    }
    if (!at.Read(handle->file, view.Next())) return FailRead(EngineOf(handle), where), false;
  }
}

// Takes the head of the free chain. It must be a free block whose link stays inside the file:
// a chain that names a node in use (a damaged file) would have that node zeroed under the tree.
bool TakeFreeBlock(IndexFile* file, PinnedNode& out) {
  Engine& engine = EngineOf(file);
  IndexHeader& h = file->header;
  std::int32_t block = h.freeChain;
  std::uint8_t* data = CacheGetBlock(engine.caches, file->cached, block);
  if (data == nullptr) return Fail(engine, kErrRead, kAtAllocBlock), false;
  Node node(data, h.nodeSize);
  std::int32_t next = node.Previous();
  if (!IsFreeBlock(node) || next < 0 || next > h.lastBlock || next == block) {
    (void)CacheUnpinBlock(engine.caches, file->cached, data);
    return Fail(engine, kErrDamaged, kAtAllocBlock), false;
  }
  h.freeChain = next;
  file->changed = true;
  std::memset(data, 0, static_cast<std::size_t>(h.nodeSize));
  CacheMarkChecked(data);
  out.Adopt(file, block, data);
  return true;
}

Result FirstInsertion(IndexHandle* handle, const InsertRequest& r) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  PinnedNode leaf;
  if (!AllocateBlock(file, leaf)) return Fail(engine, engine.kind, kAtFirstInsert);
  InitLeaf(leaf.View(), 0, 0);
  std::int32_t block = leaf.Block();
  if (!leaf.ReleaseDirty()) return Fail(engine, kErrWrite, kAtFirstInsert);
  file->header.root = file->header.firstLeaf = file->header.lastLeaf = block;
  file->header.height = 1;
  return NodeInsert(handle, r, block, 0, 0) == NodeChange::kStored ? Result::kOk : Result::kFailed;
}

// Gives every child of branch A from slot s on that lacks a separator one, walking the chain of
// the changed level; separators that land past A follow A to its right neighbour.
NodeChange SeparatorRepair(IndexHandle* handle, std::int32_t blockA, int s, std::int32_t parent,
                           int parentSlot) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  NodeChange result = NodeChange::kStored;
  PinnedNode a;
  if (!a.Read(file, blockA)) return FailRead(engine, kAtSeparators), NodeChange::kFailed;
  Node view = a.View();
  int i = s - 1 < -1 ? -1 : s - 1;
  std::int32_t m = 0;
  if (!RightNeighbour(file, view.Child(i), &m, kAtNeighbourNext)) return NodeChange::kFailed;
  ++i;
  if (i < view.Count() && m == view.Child(i)) {
    if (!RightNeighbour(file, m, &m, kAtNeighbourNext)) return NodeChange::kFailed;
    ++i;
  }
  std::int32_t stop = 0;
  if (i < view.Count()) {
    stop = view.Child(i);
  } else if (view.Next() != 0) {
    PinnedNode right;
    if (!right.Read(file, view.Next())) return FailRead(engine, kAtSeparators), NodeChange::kFailed;
    stop = right.View().Child(-1);
  }
  for (std::int32_t steps = 0; m != stop; ++steps) {
    if (m == 0 || steps > engine.blockLimit) return Failed(engine, kErrDamaged, kAtSeparators);
    PinnedNode leaf;
    InsertRequest separator;
    if (!MakeSeparator(file, m, leaf, &separator)) return NodeChange::kFailed;
    const NodeChange inserted = NodeInsert(handle, separator, a.Block(), parent, parentSlot);
    if (inserted == NodeChange::kFailed) return NodeChange::kFailed;
    if (NeedsRepair(inserted)) {
      if (!FollowSeparator(handle, a, separator, kAtSeparators)) return NodeChange::kFailed;
      result = inserted;
    }
    if (!leaf.Unpin() || !RightNeighbour(file, m, &m, kAtNeighbourNext)) {
      return NodeChange::kFailed;
    }
  }
  if (!a.Unpin()) return Failed(engine, kErrUnpin, kAtSeparators);
  return result;
}

NodeChange InsertIntoPinned(IndexHandle* handle, const InsertRequest& r, PinnedNode& pinned,
                            std::int32_t parent, int parentSlot);

// Descends from the pinned branch to the leaf for the request. Each child is read once: the read
// that tells its kind is the one the next step works on.
NodeChange BranchDescent(IndexHandle* handle, const InsertRequest& r, PinnedNode& branch,
                         std::int32_t parent, int parentSlot, int depth) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  if (depth >= kMaxHeight) return Failed(engine, kErrDamaged, kAtChooseChild);
  std::int32_t block = branch.Block();
  Node view = branch.View();
  if (view.Count() < 0) return Failed(engine, kErrDamaged, kAtChooseChild);
  int slot = 0;
  const Result found = NodeSearch(handle, view, r.key, r.length, r.value, &slot);
  int chosen = found == Result::kFound ? slot : slot - 1;
  std::int32_t child = view.Child(chosen);
  if (!branch.Unpin()) return Failed(engine, kErrUnpin, kAtChooseChild);
  PinnedNode next;
  if (!next.Read(file, child)) return FailChildRead(engine);
  const NodeChange result = next.View().IsLeaf()
                                ? InsertIntoPinned(handle, r, next, block, chosen)
                                : BranchDescent(handle, r, next, block, chosen, depth + 1);
  return NeedsRepair(result) ? SeparatorRepair(handle, block, chosen, parent, parentSlot) : result;
}

// Puts a new root above the old one for as long as the root level has more than one node.
Result GrowRoot(IndexHandle* handle) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  for (;;) {
    std::int32_t old = file->header.root;
    PinnedNode root;
    if (!AllocateBlock(file, root)) return Fail(engine, engine.kind, kAtGrowRoot);
    InitBranch(root.View(), old, 0, 0);
    root.View().SetCount(0);
    std::int32_t rootBlock = root.Block();
    if (!root.ReleaseDirty()) return Fail(engine, kErrWrite, kAtGrowRoot);
    file->header.root = rootBlock;
    ++file->header.height;
    PinnedNode target;
    if (!target.Read(file, rootBlock)) return FailRead(engine, kAtGrowRoot);
    std::int32_t m = 0;
    if (!RightNeighbour(file, old, &m, kAtGrowRoot)) return Result::kFailed;
    for (std::int32_t steps = 0; m != 0; ++steps) {
      if (steps > engine.blockLimit) return Fail(engine, kErrDamaged, kAtGrowRoot);
      PinnedNode leaf;
      InsertRequest separator;
      if (!MakeSeparator(file, m, leaf, &separator)) return Result::kFailed;
      const NodeChange inserted = NodeInsert(handle, separator, target.Block(), 0, 0);
      if (inserted == NodeChange::kFailed) return Result::kFailed;
      // The root level split: the following (greater) separators belong to the right.
      if (inserted == NodeChange::kSplit) {
        if (!target.Read(file, target.View().Next())) return FailRead(engine, kAtGrowRoot);
        if (!FollowSeparator(handle, target, separator, kAtGrowRoot)) return Result::kFailed;
      }
      if (!leaf.Unpin() || !RightNeighbour(file, m, &m, kAtNeighbourNext)) {
        return Result::kFailed;
      }
    }
    std::int32_t last = target.Block();
    if (!target.Unpin()) return Fail(engine, kErrUnpin, kAtGrowRoot);
    if (file->header.root == last) return Result::kOk;
    if (file->header.height >= kMaxHeight) return Fail(engine, kErrDamaged, kAtGrowRoot);
  }
}

}  // namespace

Result InsertionSlot(IndexHandle* handle, const InsertRequest& r, const Node& node, int* slot) {
  Engine& engine = EngineOf(handle);
  if (NodeSearch(handle, node, r.key, r.length, r.value, slot) == Result::kFound) {
    return Fail(engine, kErrDuplicateEntry, kAtNodeInsert);
  }
  if (node.IsLeaf() || *slot != 0) return Result::kOk;
  if (node.Count() < 0) {
    *slot = -1;
    return Result::kOk;
  }
  PinnedNode leaf;
  if (!FindLeftmostLeaf(handle->file, node.Child(-1), leaf)) {
    return Fail(engine, engine.kind, kAtNodeInsert);
  }
  Node first = leaf.View();
  if (first.Count() < 1) return Fail(engine, kErrDamaged, kAtNodeInsert);
  int c = CompareEntry(handle, r.key, r.length, r.value, first, 0);
  if (c == 0) return Fail(engine, kErrDuplicateEntry, kAtNodeInsert);
  if (c < 0) *slot = -1;
  return Result::kOk;
}

namespace {

// Inserts the request into the pinned node, handling overflow, and releases the node dirty.
NodeChange InsertIntoPinned(IndexHandle* handle, const InsertRequest& r, PinnedNode& pinned,
                            std::int32_t parent, int parentSlot) {
  Engine& engine = EngineOf(handle);
  Node node = pinned.View();
  int slot = 0;
  if (InsertionSlot(handle, r, node, &slot) != Result::kOk) return NodeChange::kFailed;
  if (node.IsLeaf() && !r.allowDuplicates) {
    const Result equal = NextToEqualKey(handle, r, node, slot);
    if (equal == Result::kFailed) return NodeChange::kFailed;
    if (equal == Result::kFound) return Failed(engine, kErrDuplicateKey, kAtNodeInsert);
  }
  const Fit fits = FitTest(handle, r, node, slot);
  NodeChange result = NodeChange::kFailed;
  if (fits == Fit::kFits) {
    result = Place(handle, r, pinned.Block(), node, slot) == Result::kOk ? NodeChange::kStored
                                                                         : NodeChange::kFailed;
  } else if (fits == Fit::kTooLarge) {
    OverflowDepth depth(engine);
    result = depth.TooDeep() ? Failed(engine, kErrDamaged, kAtNodeInsert)
                             : Overflow(handle, r, pinned.Block(), node, slot, parent, parentSlot);
  }
  if (!pinned.ReleaseDirty() && result != NodeChange::kFailed) {
    return Failed(engine, kErrWrite, kAtNodeInsert);
  }
  return result;
}

}  // namespace

NodeChange NodeInsert(IndexHandle* handle, const InsertRequest& r, std::int32_t block,
                      std::int32_t parent, int parentSlot) {
  PinnedNode pinned;
  if (!pinned.Read(handle->file, block)) {
    return FailRead(EngineOf(handle), kAtNodeInsert), NodeChange::kFailed;
  }
  return InsertIntoPinned(handle, r, pinned, parent, parentSlot);
}

Fit FitTest(IndexHandle* handle, const InsertRequest& r, const Node& node, int slot) {
  int count = node.Count();
  if ((node.IsLeaf() && count == 0) || (!node.IsLeaf() && count < 0)) return Fit::kFits;
  int needed = 0;
  if (!node.IsLeaf() && slot == -1) {
    PinnedNode leaf;
    InsertRequest separator;
    if (!MakeSeparator(handle->file, node.Child(-1), leaf, &separator)) return Fit::kFailed;
    needed = Needed(handle, separator.key, separator.length, node, 0);
  } else {
    needed = Needed(handle, r.key, r.length, node, slot);
  }
  auto free = static_cast<std::int16_t>(node.Room() - node.Used(0, count - 1));
  return free >= needed ? Fit::kFits : Fit::kTooLarge;
}

Result Place(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node node, int slot) {
  if (node.IsLeaf() || slot != -1) {
    PlaceAt(handle, r, block, node, slot);
    return Result::kOk;
  }
  if (node.Count() < 0) {
    node.SetFirstWord(r.child);
    node.SetCount(0);
    return Result::kOk;
  }
  PinnedNode leaf;
  InsertRequest separator;
  if (!MakeSeparator(handle->file, node.Child(-1), leaf, &separator)) {
    Engine& engine = EngineOf(handle);
    return Fail(engine, engine.kind, kAtNodeInsert);
  }
  separator.allowDuplicates = r.allowDuplicates;
  node.SetFirstWord(r.child);
  PlaceAt(handle, separator, block, node, 0);
  return Result::kOk;
}

bool AllocateBlock(IndexFile* file, PinnedNode& out) {
  Engine& engine = EngineOf(file);
  IndexHeader& h = file->header;
  if (h.freeChain != 0) return TakeFreeBlock(file, out);
  std::int32_t block = h.lastBlock + 1;
  if (block > engine.blockLimit) return Fail(engine, kErrDamaged, kAtAllocBlock), false;
  std::uint8_t* data = CacheNewBlock(engine.caches, file->cached, block);
  if (data == nullptr) return Fail(engine, kErrNoBuffer, kAtAllocBlock), false;
  h.lastBlock = block;
  file->changed = true;
  if (CacheReleaseBlock(engine.caches, file->cached, data, true) != Result::kOk) {
    (void)CacheUnpinBlock(engine.caches, file->cached, data);
    return Fail(engine, kErrWrite, kAtAllocBlock), false;
  }
  data = CacheGetBlock(engine.caches, file->cached, block);
  if (data == nullptr) return Fail(engine, kErrRead, kAtAllocBlock), false;
  out.Adopt(file, block, data);
  return true;
}

bool FindLeftmostLeaf(IndexFile* file, std::int32_t block, PinnedNode& leaf) {
  Engine& engine = EngineOf(file);
  for (int depth = 0; depth < kMaxHeight; ++depth) {
    if (!leaf.Read(file, block)) return FailRead(engine, kAtLeftmostLeaf), false;
    if (leaf.View().IsLeaf()) return true;
    block = leaf.View().FirstWord();
  }
  return Fail(engine, kErrDamaged, kAtLeftmostLeaf), false;
}

Result BtInsert(Engine& engine, IndexHandle* handle, const char* key, std::int16_t length,
                std::int32_t value, bool allowDuplicates) {
  BeginOperation(engine, kOpInsert);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  IndexFile* file = handle->file;
  // The longest key is one that a branch holding a single descriptor can still store; the buffer
  // size bounds it for the whole engine, the file's node size for files with smaller nodes.
  auto unsignedLength = static_cast<std::uint16_t>(length);
  if (unsignedLength > engine.bufferSize - kNodeOverhead ||
      unsignedLength > file->header.nodeSize - kNodeOverhead) {
    return Fail(engine, kErrKeyTooLong, kAtNodeInsert);
  }
  if (TakeForUpdate(file) != Result::kOk) return Result::kFailed;
  engine.blockLimit = file->header.lastBlock + kInsertionGrowth;
  InsertRequest r{key, length, value, allowDuplicates, 0};
  if (file->header.root == 0) return FirstInsertion(handle, r);
  PinnedNode root;
  if (!root.Read(file, file->header.root)) return FailChildRead(engine), Result::kFailed;
  const NodeChange result = root.View().IsLeaf() ? InsertIntoPinned(handle, r, root, 0, 0)
                                                 : BranchDescent(handle, r, root, 0, 0, 1);
  if (result == NodeChange::kFailed) return Result::kFailed;
  if (NeedsRepair(result) && GrowRoot(handle) != Result::kOk) return Result::kFailed;
  return Result::kOk;
}

}  // namespace btindex
