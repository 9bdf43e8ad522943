// Node overflow: entries move into the right or left neighbour under the same parent, and only
// when the request still does not fit is the node split at a byte-balanced point.
#include <cstdlib>
#include <cstring>

#include "shared/index/engine.h"

namespace btindex {

namespace {

bool KeysEqual(const IndexHandle* handle, const char* key1, int length1, const char* key2,
               int length2) {
  return handle->compare(key1, static_cast<std::int16_t>(length1), key2,
                         static_cast<std::int16_t>(length2)) == 0;
}

bool EntryKeysEqual(const IndexHandle* handle, const Node& node, int i, int j) {
  return KeysEqual(handle, node.Key(i), node.KeyLength(i), node.Key(j), node.KeyLength(j));
}

InsertRequest RequestFrom(const Node& node, int k, bool allowDuplicates) {
  return InsertRequest{node.Key(k), static_cast<std::int16_t>(node.KeyLength(k)), node.Value(k),
                       allowDuplicates, node.IsLeaf() ? 0 : node.Child(k)};
}

// Stores the request at the slot when it fits there: kFits when stored, kTooLarge when it does
// not fit, kFailed.
Fit PlaceIfFits(IndexHandle* handle, const InsertRequest& r, std::int32_t block, const Node& node,
                int slot) {
  const Fit fits = FitTest(handle, r, node, slot);
  if (fits != Fit::kFits) return fits;
  return Place(handle, r, block, node, slot) == Result::kOk ? Fit::kFits : Fit::kFailed;
}

// Records the failure and gives up the insertion.
NodeChange Failed(Engine& engine, std::int16_t kind, std::int16_t where) {
  (void)Fail(engine, kind, where);
  return NodeChange::kFailed;
}

// Reads the right (or left) neighbour of the node in `from`. It must be another node of the
// same kind whose left (right) link names `from` back: a damaged link would otherwise move
// entries into the node itself, over its own bytes, or into a node of another place or level.
bool ReadNeighbour(IndexFile* file, std::int32_t from, const Node& node, bool right,
                   PinnedNode& out, std::int16_t where) {
  Engine& engine = EngineOf(file);
  std::int32_t block = right ? node.Next() : node.Previous();
  if (block == from) return Fail(engine, kErrDamaged, where), false;
  if (!out.Read(file, block)) return FailRead(engine, where), false;
  Node view = out.View();
  std::int32_t back = right ? view.Previous() : view.Next();
  if (view.IsLeaf() != node.IsLeaf() || back != from) {
    return Fail(engine, kErrDamaged, where), false;
  }
  return true;
}

// Entry removal in the parent after a shift, followed by its release.
bool RemoveFromParent(IndexFile* file, std::int32_t parent, int slot, std::int16_t where) {
  PinnedNode p;
  if (!p.Read(file, parent)) return FailRead(EngineOf(file), where), false;
  RemoveEntry(file, parent, p.View(), slot, 0, 0);
  if (!p.ReleaseDirty()) return Fail(EngineOf(file), kErrWrite, where), false;
  return true;
}

// Moves N's last entries to the front of its right neighbour M while R does not fit: kShifted,
// kShiftedAndStored when R went in too, or kUnchanged.
NodeChange ShiftRight(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node n,
                      int s, std::int32_t parent, int parentSlot) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  if (parent == 0 || n.Next() == 0) return NodeChange::kUnchanged;
  {
    PinnedNode p;
    if (!p.Read(file, parent)) return FailRead(engine, kAtShiftRight), NodeChange::kFailed;
    if (parentSlot >= p.View().Count() - 1) return NodeChange::kUnchanged;
  }
  PinnedNode pinned;
  if (!ReadNeighbour(file, block, n, true, pinned, kAtShiftRight)) return NodeChange::kFailed;
  Node m = pinned.View();
  std::int32_t mBlock = pinned.Block();
  int target = n.IsLeaf() ? 0 : -1;  // a moved branch entry's child becomes M's leftmost child
  NodeChange result = NodeChange::kUnchanged;
  for (int k = n.Count() - 1; k >= s && k >= 0; --k) {
    InsertRequest moving = RequestFrom(n, k, r.allowDuplicates);
    const Fit fits = FitTest(handle, moving, m, target);
    if (fits == Fit::kFailed) return NodeChange::kFailed;
    if (fits == Fit::kTooLarge) break;
    if (Place(handle, moving, mBlock, m, target) != Result::kOk) return NodeChange::kFailed;
    RemoveEntry(file, block, n, k, mBlock, 0);
    result = NodeChange::kShifted;
    const Fit stored = PlaceIfFits(handle, r, block, n, s);
    if (stored == Fit::kFailed) return NodeChange::kFailed;
    if (stored == Fit::kFits) {
      result = NodeChange::kShiftedAndStored;
      break;
    }
  }
  if (result != NodeChange::kShiftedAndStored && s == n.Count()) {
    const Fit stored = PlaceIfFits(handle, r, mBlock, m, target);
    if (stored == Fit::kFailed) return NodeChange::kFailed;
    if (stored == Fit::kFits) result = NodeChange::kShiftedAndStored;
  }
  const bool moved = result != NodeChange::kUnchanged;
  if (moved && !RemoveFromParent(file, parent, parentSlot + 1, kAtShiftRight)) {
    return NodeChange::kFailed;
  }
  if (!pinned.Release(moved)) return Failed(engine, kErrWrite, kAtShiftRight);
  return result;
}

// Moves N's first entries (in a branch: its leftmost children) to the end of its left neighbour:
// as ShiftRight.
NodeChange ShiftLeft(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node n, int s,
                     std::int32_t parent, int parentSlot) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  if (parent == 0 || parentSlot < 0 || n.Previous() == 0) return NodeChange::kUnchanged;
  PinnedNode pinned;
  if (!ReadNeighbour(file, block, n, false, pinned, kAtShiftLeft)) return NodeChange::kFailed;
  Node l = pinned.View();
  std::int32_t lBlock = pinned.Block();
  int lowest = n.IsLeaf() ? 0 : -1;
  NodeChange result = NodeChange::kUnchanged;
  while (s > lowest) {
    PinnedNode leaf;
    InsertRequest moving;
    if (n.IsLeaf()) {
      moving = RequestFrom(n, 0, true);
    } else if (!FindLeftmostLeaf(file, n.Child(-1), leaf)) {
      return Failed(engine, engine.kind, kAtShiftLeft);
    } else if (leaf.View().Count() < 1) {
      return Failed(engine, kErrDamaged, kAtShiftLeft);
    } else {
      Node first = leaf.View();
      moving = InsertRequest{first.Key(0), static_cast<std::int16_t>(first.KeyLength(0)),
                             first.Value(0), r.allowDuplicates, n.Child(-1)};
    }
    const Fit fits = FitTest(handle, moving, l, l.Count());
    if (fits == Fit::kFailed) return NodeChange::kFailed;
    if (fits == Fit::kTooLarge) break;
    if (Place(handle, moving, lBlock, l, l.Count()) != Result::kOk) return NodeChange::kFailed;
    RemoveEntry(file, block, n, n.IsLeaf() ? 0 : -1, lBlock, l.Count() - 1);
    result = NodeChange::kShifted;
    --s;
    const Fit stored = PlaceIfFits(handle, r, block, n, s);
    if (stored == Fit::kFailed) return NodeChange::kFailed;
    if (stored == Fit::kFits) {
      result = NodeChange::kShiftedAndStored;
      break;
    }
  }
  if (result != NodeChange::kShiftedAndStored && s == lowest) {
    const Fit stored = PlaceIfFits(handle, r, lBlock, l, l.Count());
    if (stored == Fit::kFailed) return NodeChange::kFailed;
    if (stored == Fit::kFits) result = NodeChange::kShiftedAndStored;
  }
  const bool moved = result != NodeChange::kUnchanged;
  if (moved && !RemoveFromParent(file, parent, parentSlot, kAtShiftLeft)) {
    return NodeChange::kFailed;
  }
  if (!pinned.Release(moved)) return Failed(engine, kErrWrite, kAtShiftLeft);
  return result;
}

// Allocates the node that takes N's tail, links it in after N and pins it in `q`. N's right
// neighbour is checked before anything is allocated, so that a damaged link stops the split
// without a change.
bool NewRightNeighbour(IndexFile* file, std::int32_t block, Node n, PinnedNode& q) {
  std::int32_t next = n.Next();
  if (next != 0) {
    PinnedNode right;
    if (!ReadNeighbour(file, block, n, true, right, kAtNeighbourLink)) return false;
  }
  if (!AllocateBlock(file, q)) return false;
  if (n.IsLeaf()) {
    InitLeaf(q.View(), block, next);
  } else {
    InitBranch(q.View(), 0, block, next);
  }
  if (next != 0) {
    PinnedNode right;
    if (!right.Read(file, next)) return FailRead(EngineOf(file), kAtNeighbourLink), false;
    right.View().SetPrevious(q.Block());
    if (!right.ReleaseDirty()) return Fail(EngineOf(file), kErrWrite, kAtNeighbourLink), false;
  } else if (n.IsLeaf()) {
    file->header.lastLeaf = q.Block();
  }
  n.SetNext(q.Block());
  return true;
}

// Moves N's last m descriptors into the empty node Q. Key offsets stay what they were in N,
// since the moved keys end at the block's last byte there too; in a branch the first moved
// descriptor becomes Q's leftmost child and loses its key.
void BulkMove(IndexFile* file, std::int32_t block, Node n, Node q, std::int32_t qBlock, int m) {
  if (m <= 0) return;
  int count = n.Count();
  int d = n.EntryBytes();
  int first = count - m;
  std::uint8_t* nb = n.Bytes();
  std::uint8_t* qb = q.Bytes();
  int copyFrom = first;
  if (!n.IsLeaf()) {
    q.SetFirstWord(n.Child(first));
    q.SetCount(0);
    copyFrom = first + 1;
  }
  if (copyFrom < count) {
    int heap = n.KeyOffset(copyFrom);
    std::memcpy(q.Entry(0), n.Entry(copyFrom), static_cast<std::size_t>((count - copyFrom) * d));
    std::memcpy(qb + heap, nb + heap, static_cast<std::size_t>(n.Size() - heap));
    q.SetHeapStart(heap);
    q.SetCount(count - copyFrom);
  }
  int oldHeap = n.HeapStart();
  int newHeap = n.Size();
  if (first > 0) {
    int keptFrom = n.KeyOffset(0);
    int keptEnd = n.KeyOffset(first - 1) + n.KeyLength(first - 1);
    int distance = n.Size() - keptEnd;
    std::memmove(nb + keptFrom + distance, nb + keptFrom,
                 static_cast<std::size_t>(keptEnd - keptFrom));
    for (int i = 0; i < first; ++i) Put16(n.Entry(i) + kEntryKeyOffset, n.KeyOffset(i) + distance);
    newHeap = keptFrom + distance;
  }
  std::memset(nb + oldHeap, 0, static_cast<std::size_t>(newHeap - oldHeap));
  std::memset(n.Entry(first), 0, static_cast<std::size_t>(m * d));
  n.SetHeapStart(newHeap);
  n.SetCount(first);
  if (n.IsLeaf()) MoveCursorTail(file, block, first, qBlock);
}

int Abs(int v) { return v < 0 ? -v : v; }

// Split point keeping R in N: descriptors k.. move while that brings the halves closer.
int SplitKeepingLeft(const IndexHandle* handle, const InsertRequest& r, const Node& n, int s,
                     int left, int right) {
  int count = n.Count();
  int d = n.EntryBytes();
  int k = s;
  while (left < right && k < count) {
    bool shared = k == s ? KeysEqual(handle, n.Key(k), n.KeyLength(k), r.key, r.length)
                         : EntryKeysEqual(handle, n, k, k - 1);
    int c = d + (shared ? 0 : n.KeyLength(k));
    if (left + c >= n.Room()) break;
    if (Abs(right - (left + c)) >= Abs(right - left)) break;
    left += c;
    ++k;
    right = n.IsLeaf() ? n.Used(k, count - 1) : n.Used(k + 1, count - 1);
  }
  return k;
}

// Split point sending R to the new node: descriptors before s join it while that balances.
int SplitSendingRight(const IndexHandle* handle, const InsertRequest& r, const Node& n, int s,
                      int left, int right) {
  int count = n.Count();
  int d = n.EntryBytes();
  bool rSharesNext = s < count && KeysEqual(handle, r.key, r.length, n.Key(s), n.KeyLength(s));
  int k = s;
  while (left > right && k > 1) {
    int c = 0;
    if (n.IsLeaf()) {
      bool shared = k == s ? KeysEqual(handle, n.Key(k - 1), n.KeyLength(k - 1), r.key, r.length)
                           : EntryKeysEqual(handle, n, k - 1, k);
      c = d + (shared ? 0 : n.KeyLength(k - 1));
    } else if (k == s) {
      c = d + (rSharesNext ? 0 : r.length);
    } else {
      bool shared = k + 1 == s ? KeysEqual(handle, n.Key(k), n.KeyLength(k), r.key, r.length)
                               : EntryKeysEqual(handle, n, k, k + 1);
      c = d + (shared ? 0 : n.KeyLength(k));
    }
    if (right + c >= n.Room()) break;
    if (Abs(left - (right + c)) >= Abs(left - right)) break;
    right += c;
    --k;
    left = n.Used(0, k - 1);
  }
  return k;
}

NodeChange Split(IndexHandle* handle, const InsertRequest& request, std::int32_t block, Node n,
                 int s, std::int32_t parent, int parentSlot) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  InsertRequest r = request;
  PinnedNode separatorLeaf;
  bool newLeftmost = !n.IsLeaf() && s == -1;
  if (newLeftmost) {
    // R becomes the leftmost child once the new node is there; what needs room is the separator
    // the former leftmost child gets at slot 0, so that is the entry the split places.
    std::int32_t former = n.Child(-1);
    if (!FindLeftmostLeaf(file, former, separatorLeaf)) return NodeChange::kFailed;
    Node first = separatorLeaf.View();
    if (first.Count() < 1) return Failed(engine, kErrDamaged, kAtNodeInsert);
    r = InsertRequest{first.Key(0), static_cast<std::int16_t>(first.KeyLength(0)), first.Value(0),
                      request.allowDuplicates, former};
    s = 0;
  }
  int count = n.Count();
  int d = n.EntryBytes();
  bool rSharesPrevious =
      s > 0 && KeysEqual(handle, r.key, r.length, n.Key(s - 1), n.KeyLength(s - 1));
  bool rSharesNext = s < count && KeysEqual(handle, r.key, r.length, n.Key(s), n.KeyLength(s));
  int before = n.Used(0, s - 1);
  int after = n.IsLeaf() ? n.Used(s, count - 1) : n.Used(s + 1, count - 1);
  int rLeft = d + (rSharesPrevious ? 0 : r.length);
  bool keepLeft = before <= after && before + rLeft < n.Room();
  int k = 0;
  if (keepLeft) {
    k = SplitKeepingLeft(handle, r, n, s, before + rLeft, after);
  } else {
    int right = n.Used(s, count - 1) + (n.IsLeaf() ? d + (rSharesNext ? 0 : r.length) : 0);
    k = SplitSendingRight(handle, r, n, s, before, right);
  }
  PinnedNode q;
  if (!NewRightNeighbour(file, block, n, q)) return NodeChange::kFailed;
  if (newLeftmost) n.SetFirstWord(request.child);
  BulkMove(file, block, n, q.View(), q.Block(), count - k);
  std::int32_t qBlock = q.Block();
  if (!q.ReleaseDirty()) return Failed(engine, kErrWrite, kAtBulkMove);
  const NodeChange result = NodeInsert(handle, r, keepLeft ? block : qBlock, parent, parentSlot);
  return result == NodeChange::kFailed ? NodeChange::kFailed : NodeChange::kSplit;
}

}  // namespace

void RemoveEntry(IndexFile* file, std::int32_t block, Node node, int k, std::int32_t toBlock,
                 int toSlot) {
  int count = node.Count();
  if (!node.IsLeaf() && k == -1) {
    if (count == 0) {
      node.SetCount(-1);
      return;
    }
    if (count > 0) node.SetFirstWord(node.Child(0));
    k = 0;
  }
  // A slot the node does not have (a parent slot that went stale while separators were being
  // repaired) names nothing to remove.
  if (k < 0 || k >= count) return;
  int d = node.EntryBytes();
  int offset = node.KeyOffset(k);
  int length = node.KeyLength(k);
  bool shared = (k > 0 && node.SharesKey(k, k - 1)) || (k + 1 < count && node.SharesKey(k, k + 1));
  std::memmove(node.Entry(k), node.Entry(k + 1), static_cast<std::size_t>((count - k - 1) * d));
  std::memset(node.Entry(count - 1), 0, static_cast<std::size_t>(d));
  node.SetCount(count - 1);
  if (!shared && length > 0) {
    std::uint8_t* bytes = node.Bytes();
    int heap = node.HeapStart();
    std::memmove(bytes + heap + length, bytes + heap, static_cast<std::size_t>(offset - heap));
    std::memset(bytes + heap, 0, static_cast<std::size_t>(length));
    node.SetHeapStart(heap + length);
    for (int i = 0; i < k; ++i) Put16(node.Entry(i) + kEntryKeyOffset, node.KeyOffset(i) + length);
  }
  if (node.IsLeaf()) {
    if (toBlock != 0) MoveCursors(file, block, k, toBlock, toSlot);
    ShiftCursors(file, block, k + 1, -1);
  }
}

NodeChange Overflow(IndexHandle* handle, const InsertRequest& r, std::int32_t block, Node node,
                    int s, std::int32_t parent, int parentSlot) {
  const NodeChange right = ShiftRight(handle, r, block, node, s, parent, parentSlot);
  if (right == NodeChange::kFailed || right == NodeChange::kShiftedAndStored) return right;
  int slot = s;
  if (right == NodeChange::kShifted && InsertionSlot(handle, r, node, &slot) != Result::kOk) {
    return NodeChange::kFailed;
  }
  const NodeChange left = ShiftLeft(handle, r, block, node, slot, parent, parentSlot);
  if (left == NodeChange::kFailed || left == NodeChange::kShiftedAndStored) return left;
  const bool moved = right == NodeChange::kShifted || left == NodeChange::kShifted;
  if (moved && InsertionSlot(handle, r, node, &slot) != Result::kOk) return NodeChange::kFailed;
  const Fit stored = PlaceIfFits(handle, r, block, node, slot);
  if (stored == Fit::kFailed) return NodeChange::kFailed;
  if (stored == Fit::kFits) return moved ? NodeChange::kShifted : NodeChange::kStored;
  return Split(handle, r, block, node, slot, parent, parentSlot);
}

}  // namespace btindex
