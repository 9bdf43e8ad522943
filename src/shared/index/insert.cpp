// Insertion: descent to the leaf, the insertion of one entry into one node, block allocation,
// and the repairs on the way back up (separators for changed children, a new root on top).
#include <cstring>

#include "shared/index/engine.h"

namespace btindex {

namespace {

class OverflowDepth {
 public:
  OverflowDepth() { ++TheEngine().overflowDepth; }
  ~OverflowDepth() { --TheEngine().overflowDepth; }
  bool TooDeep() const { return TheEngine().overflowDepth > kMaxOverflowDepth; }
};

bool KeysEqual(const IndexHandle* handle, const char* key, int length, const Node& node, int i) {
  return handle->compare(key, static_cast<std::int16_t>(length), node.Key(i),
                         static_cast<std::int16_t>(node.KeyLength(i))) == 0;
}

// The next block on the same level: false on failure (kind 6 or 20 with `where`; a node that
// names itself as its next is damaged).
bool RightNeighbour(IndexFile* file, std::int32_t block, std::int32_t* next, std::int16_t where) {
  PinnedNode node;
  if (!node.Read(file, block)) return FailRead(where), false;
  *next = node.View().Next();
  if (*next == block) return Fail(kErrDamaged, where), false;
  return true;
}

// 1 when the entry before the slot or the one at it has the request's key, 0 when neither has,
// -1 on failure. At the end of a leaf the entry after the slot is the first of the next leaf.
// No leaf before needs a look: every leaf but the first starts with the entry its separator
// copies, so a request lands at slot 0 only in the first leaf.
int NextToEqualKey(IndexHandle* handle, const InsertRequest& r, const Node& leaf, int slot) {
  if (slot > 0 && KeysEqual(handle, r.key, r.length, leaf, slot - 1)) return 1;
  if (slot < leaf.Count()) return KeysEqual(handle, r.key, r.length, leaf, slot) ? 1 : 0;
  if (leaf.Next() == 0) return 0;
  PinnedNode next;
  if (!next.Read(handle->file, leaf.Next())) return FailRead(kAtNodeInsert);
  Node view = next.View();
  if (!view.IsLeaf() || view.Count() < 1) return Fail(kErrDamaged, kAtNodeInsert);
  return KeysEqual(handle, r.key, r.length, view, 0) ? 1 : 0;
}

// Records the failed read of a child whose kind decides how to go on.
int FailChildRead() {
  return TheEngine().readFoundFree ? Fail(kErrDamaged, kAtNodeInsert)
                                   : Fail(kErrRead, kAtChildKind);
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
  if (view.Count() < 1) return Fail(kErrDamaged, kAtLeftmostLeaf), false;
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
    if (steps > handle->file->header.lastBlock) return Fail(kErrDamaged, where), false;
    if (!at.Read(handle->file, view.Next())) return FailRead(where), false;
  }
}

// Takes the head of the free chain. It must be a free block whose link stays inside the file:
// a chain that names a node in use (a damaged file) would have that node zeroed under the tree.
bool TakeFreeBlock(IndexFile* file, PinnedNode& out) {
  IndexHeader& h = file->header;
  std::int32_t block = h.freeChain;
  std::uint8_t* data = CacheGetBlock(file->cached, block);
  if (data == nullptr) return Fail(kErrRead, kAtAllocBlock), false;
  Node node(data, h.nodeSize);
  std::int32_t next = node.Previous();
  if (!IsFreeBlock(node) || next < 0 || next > h.lastBlock || next == block) {
    (void)CacheUnpinBlock(file->cached, data);
    return Fail(kErrDamaged, kAtAllocBlock), false;
  }
  h.freeChain = next;
  file->changed = true;
  std::memset(data, 0, static_cast<std::size_t>(h.nodeSize));
  CacheMarkChecked(data);
  out.Adopt(file, block, data);
  return true;
}

int FirstInsertion(IndexHandle* handle, const InsertRequest& r) {
  IndexFile* file = handle->file;
  PinnedNode leaf;
  if (!AllocateBlock(file, leaf)) return Fail(TheEngine().kind, kAtFirstInsert);
  InitLeaf(leaf.View(), 0, 0);
  std::int32_t block = leaf.Block();
  if (!leaf.ReleaseDirty()) return Fail(kErrWrite, kAtFirstInsert);
  file->header.root = file->header.firstLeaf = file->header.lastLeaf = block;
  file->header.height = 1;
  return NodeInsert(handle, r, block, 0, 0) == kStored ? 1 : -1;
}

// Gives every child of branch A from slot s on that lacks a separator one, walking the chain of
// the changed level; separators that land past A follow A to its right neighbour.
int SeparatorRepair(IndexHandle* handle, std::int32_t blockA, int s, std::int32_t parent,
                    int parentSlot) {
  IndexFile* file = handle->file;
  int result = kStored;
  PinnedNode a;
  if (!a.Read(file, blockA)) return FailRead(kAtSeparators);
  Node view = a.View();
  int i = s - 1 < -1 ? -1 : s - 1;
  std::int32_t m = 0;
  if (!RightNeighbour(file, view.Child(i), &m, kAtNeighbourNext)) return -1;
  ++i;
  if (i < view.Count() && m == view.Child(i)) {
    if (!RightNeighbour(file, m, &m, kAtNeighbourNext)) return -1;
    ++i;
  }
  std::int32_t stop = 0;
  if (i < view.Count()) {
    stop = view.Child(i);
  } else if (view.Next() != 0) {
    PinnedNode right;
    if (!right.Read(file, view.Next())) return FailRead(kAtSeparators);
    stop = right.View().Child(-1);
  }
  for (std::int32_t steps = 0; m != stop; ++steps) {
    if (m == 0 || steps > TheEngine().blockLimit) return Fail(kErrDamaged, kAtSeparators);
    PinnedNode leaf;
    InsertRequest separator;
    if (!MakeSeparator(file, m, leaf, &separator)) return -1;
    int inserted = NodeInsert(handle, separator, a.Block(), parent, parentSlot);
    if (inserted == -1) return -1;
    if (NeedsRepair(inserted)) {
      if (!FollowSeparator(handle, a, separator, kAtSeparators)) return -1;
      result = inserted;
    }
    if (!leaf.Unpin() || !RightNeighbour(file, m, &m, kAtNeighbourNext)) return -1;
  }
  if (!a.Unpin()) return Fail(kErrUnpin, kAtSeparators);
  return result;
}

int InsertIntoPinned(IndexHandle* handle, const InsertRequest& r, PinnedNode& pinned,
                     std::int32_t parent, int parentSlot);

// Descends from the pinned branch to the leaf for the request. Each child is read once: the read
// that tells its kind is the one the next step works on.
int BranchDescent(IndexHandle* handle, const InsertRequest& r, PinnedNode& branch,
                  std::int32_t parent, int parentSlot, int depth) {
  IndexFile* file = handle->file;
  if (depth >= kMaxHeight) return Fail(kErrDamaged, kAtChooseChild);
  std::int32_t block = branch.Block();
  Node view = branch.View();
  if (view.Count() < 0) return Fail(kErrDamaged, kAtChooseChild);
  int slot = 0;
  int found = NodeSearch(handle, view, r.key, r.length, r.value, &slot);
  int chosen = found == 0 ? slot : slot - 1;
  std::int32_t child = view.Child(chosen);
  if (!branch.Unpin()) return Fail(kErrUnpin, kAtChooseChild);
  PinnedNode next;
  if (!next.Read(file, child)) return FailChildRead();
  int result = next.View().IsLeaf() ? InsertIntoPinned(handle, r, next, block, chosen)
                                    : BranchDescent(handle, r, next, block, chosen, depth + 1);
  return NeedsRepair(result) ? SeparatorRepair(handle, block, chosen, parent, parentSlot) : result;
}

// Puts a new root above the old one for as long as the root level has more than one node.
int GrowRoot(IndexHandle* handle) {
  IndexFile* file = handle->file;
  for (;;) {
    std::int32_t old = file->header.root;
    PinnedNode root;
    if (!AllocateBlock(file, root)) return Fail(TheEngine().kind, kAtGrowRoot);
    InitBranch(root.View(), old, 0, 0);
    root.View().SetCount(0);
    std::int32_t rootBlock = root.Block();
    if (!root.ReleaseDirty()) return Fail(kErrWrite, kAtGrowRoot);
    file->header.root = rootBlock;
    ++file->header.height;
    PinnedNode target;
    if (!target.Read(file, rootBlock)) return FailRead(kAtGrowRoot);
    std::int32_t m = 0;
    if (!RightNeighbour(file, old, &m, kAtGrowRoot)) return -1;
    for (std::int32_t steps = 0; m != 0; ++steps) {
      if (steps > TheEngine().blockLimit) return Fail(kErrDamaged, kAtGrowRoot);
      PinnedNode leaf;
      InsertRequest separator;
      if (!MakeSeparator(file, m, leaf, &separator)) return -1;
      int inserted = NodeInsert(handle, separator, target.Block(), 0, 0);
      if (inserted == -1) return -1;
      // The root level split: the following (greater) separators belong to the right.
      if (inserted == kSplit) {
        if (!target.Read(file, target.View().Next())) return FailRead(kAtGrowRoot);
        if (!FollowSeparator(handle, target, separator, kAtGrowRoot)) return -1;
      }
      if (!leaf.Unpin() || !RightNeighbour(file, m, &m, kAtNeighbourNext)) return -1;
    }
    std::int32_t last = target.Block();
    if (!target.Unpin()) return Fail(kErrUnpin, kAtGrowRoot);
    if (file->header.root == last) return 1;
    if (file->header.height >= kMaxHeight) return Fail(kErrDamaged, kAtGrowRoot);
  }
}

}  // namespace

int InsertionSlot(IndexHandle* handle, const InsertRequest& r, const Node& node, int* slot) {
  if (NodeSearch(handle, node, r.key, r.length, r.value, slot) == 0) {
    return Fail(kErrDuplicateEntry, kAtNodeInsert);
  }
  if (node.IsLeaf() || *slot != 0) return 1;
  if (node.Count() < 0) {
    *slot = -1;
    return 1;
  }
  PinnedNode leaf;
  if (!FindLeftmostLeaf(handle->file, node.Child(-1), leaf))
    return Fail(TheEngine().kind, kAtNodeInsert);
  Node first = leaf.View();
  if (first.Count() < 1) return Fail(kErrDamaged, kAtNodeInsert);
  int c = CompareEntry(handle, r.key, r.length, r.value, first, 0);
  if (c == 0) return Fail(kErrDuplicateEntry, kAtNodeInsert);
  if (c < 0) *slot = -1;
  return 1;
}

namespace {

// Inserts the request into the pinned node, handling overflow, and releases the node dirty: 1, 2,
// 4, 5 or -1.
int InsertIntoPinned(IndexHandle* handle, const InsertRequest& r, PinnedNode& pinned,
                     std::int32_t parent, int parentSlot) {
  Node node = pinned.View();
  int slot = 0;
  if (InsertionSlot(handle, r, node, &slot) != 1) return -1;
  if (node.IsLeaf() && !r.allowDuplicates) {
    int equal = NextToEqualKey(handle, r, node, slot);
    if (equal != 0) return equal < 0 ? -1 : Fail(kErrDuplicateKey, kAtNodeInsert);
  }
  int fits = FitTest(handle, r, node, slot);
  int result = -1;
  if (fits == 1) {
    result = Place(handle, r, pinned.Block(), node, slot) == 1 ? kStored : -1;
  } else if (fits == 0) {
    OverflowDepth depth;
    result = depth.TooDeep()
                 ? Fail(kErrDamaged, kAtNodeInsert)
                 : Overflow(handle, r, pinned.Block(), node, slot, parent, parentSlot);
  }
  if (!pinned.ReleaseDirty() && result != -1) return Fail(kErrWrite, kAtNodeInsert);
  return result;
}

}  // namespace

int NodeInsert(IndexHandle* handle, const InsertRequest& r, std::int32_t block, std::int32_t parent,
               int parentSlot) {
  PinnedNode pinned;
  if (!pinned.Read(handle->file, block)) return FailRead(kAtNodeInsert);
  return InsertIntoPinned(handle, r, pinned, parent, parentSlot);
}

int FitTest(IndexHandle* handle, const InsertRequest& r, const Node& node, int slot) {
  int count = node.Count();
  if ((node.IsLeaf() && count == 0) || (!node.IsLeaf() && count < 0)) return 1;
  int needed = 0;
  if (!node.IsLeaf() && slot == -1) {
    PinnedNode leaf;
    InsertRequest separator;
    if (!MakeSeparator(handle->file, node.Child(-1), leaf, &separator)) return -1;
    needed = Needed(handle, separator.key, separator.length, node, 0);
  } else {
    needed = Needed(handle, r.key, r.length, node, slot);
  }
  auto free = static_cast<std::int16_t>(node.Room() - node.Used(0, count - 1));
  return free >= needed ? 1 : 0;
}

int Place(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node node, int slot) {
  if (node.IsLeaf() || slot != -1) {
    PlaceAt(handle, r, block, node, slot);
    return 1;
  }
  if (node.Count() < 0) {
    node.SetFirstWord(r.child);
    node.SetCount(0);
    return 1;
  }
  PinnedNode leaf;
  InsertRequest separator;
  if (!MakeSeparator(handle->file, node.Child(-1), leaf, &separator)) {
    return Fail(TheEngine().kind, kAtNodeInsert);
  }
  separator.allowDuplicates = r.allowDuplicates;
  node.SetFirstWord(r.child);
  PlaceAt(handle, separator, block, node, 0);
  return 1;
}

bool AllocateBlock(IndexFile* file, PinnedNode& out) {
  IndexHeader& h = file->header;
  if (h.freeChain != 0) return TakeFreeBlock(file, out);
  std::int32_t block = h.lastBlock + 1;
  if (block > TheEngine().blockLimit) return Fail(kErrDamaged, kAtAllocBlock), false;
  std::uint8_t* data = CacheNewBlock(file->cached, block);
  if (data == nullptr) return Fail(kErrNoBuffer, kAtAllocBlock), false;
  h.lastBlock = block;
  file->changed = true;
  if (CacheReleaseBlock(file->cached, data, true) != 1) {
    (void)CacheUnpinBlock(file->cached, data);
    return Fail(kErrWrite, kAtAllocBlock), false;
  }
  data = CacheGetBlock(file->cached, block);
  if (data == nullptr) return Fail(kErrRead, kAtAllocBlock), false;
  out.Adopt(file, block, data);
  return true;
}

bool FindLeftmostLeaf(IndexFile* file, std::int32_t block, PinnedNode& leaf) {
  for (int depth = 0; depth < kMaxHeight; ++depth) {
    if (!leaf.Read(file, block)) return FailRead(kAtLeftmostLeaf), false;
    if (leaf.View().IsLeaf()) return true;
    block = leaf.View().FirstWord();
  }
  return Fail(kErrDamaged, kAtLeftmostLeaf), false;
}

int BtInsert(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t value,
             bool allowDuplicates) {
  BeginOperation(kOpInsert);
  if (!CheckHandle(handle)) return -1;
  IndexFile* file = handle->file;
  // The longest key is one that a branch holding a single descriptor can still store; the buffer
  // size bounds it for the whole engine, the file's node size for files with smaller nodes.
  auto unsignedLength = static_cast<std::uint16_t>(length);
  if (unsignedLength > TheEngine().bufferSize - kNodeOverhead ||
      unsignedLength > file->header.nodeSize - kNodeOverhead) {
    return Fail(kErrKeyTooLong, kAtNodeInsert);
  }
  if (TakeForUpdate(file) != 1) return -1;
  TheEngine().blockLimit = file->header.lastBlock + kInsertionGrowth;
  InsertRequest r{key, length, value, allowDuplicates, 0};
  if (file->header.root == 0) return FirstInsertion(handle, r);
  PinnedNode root;
  if (!root.Read(file, file->header.root)) return FailChildRead();
  int result = root.View().IsLeaf() ? InsertIntoPinned(handle, r, root, 0, 0)
                                    : BranchDescent(handle, r, root, 0, 0, 1);
  if (result == -1) return -1;
  if (NeedsRepair(result) && GrowRoot(handle) != 1) return -1;
  return 1;
}

}  // namespace btindex
