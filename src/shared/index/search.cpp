// Lower-bound search from the root to a leaf, the forward step along the leaf chain, and the
// reads of the entry under a cursor.
#include <cstring>

#include "shared/index/engine.h"

namespace btindex {

int CompareEntry(const IndexHandle* handle, const char* key, std::int16_t length,
                 std::int32_t value, const Node& node, int i) {
  int c = handle->compare(key, length, node.Key(i), static_cast<std::int16_t>(node.KeyLength(i)));
  if (c != 0) return c;
  std::int32_t other = node.Value(i);
  return value < other ? -1 : (value > other ? 1 : 0);
}

int NodeSearch(const IndexHandle* handle, const Node& node, const char* key, std::int16_t length,
               std::int32_t value, int* slot) {
  int count = node.Count();
  if (count <= 0) {
    *slot = 0;
    return 1;
  }
  int low = 0, high = count - 1, middle = 0, c = 0;
  while (high >= low) {
    middle = (low + high) / 2;
    c = CompareEntry(handle, key, length, value, node, middle);
    if (c < 0) {
      high = middle - 1;
    } else if (c > 0) {
      low = middle + 1;
    } else {
      *slot = middle;
      return 0;
    }
  }
  *slot = c > 0 ? middle + 1 : middle;
  return *slot < count ? -1 : 1;
}

bool ReadCursorLeaf(IndexHandle* handle, PinnedNode& leaf, std::int16_t where) {
  if (!leaf.Read(handle->file, handle->cursor.block)) return FailRead(where), false;
  Node node = leaf.View();
  if (!node.IsLeaf()) return Fail(kErrDamaged, where), false;
  if (handle->cursor.slot < 0 || handle->cursor.slot >= node.Count()) {
    return Fail(kErrSlot, where), false;
  }
  return true;
}

namespace {

void SetCursor(Cursor& cursor, std::int16_t state, std::int32_t block, int slot) {
  cursor.state = state;
  cursor.block = block;
  cursor.slot = static_cast<std::int16_t>(slot);
}

void SetEnd(Cursor& cursor) { SetCursor(cursor, kBtEnd, -1, -1); }

// Child of a branch to descend to for (key, value): the entry at or before it.
std::int32_t ChooseChild(const IndexHandle* handle, const Node& node, const char* key,
                         std::int16_t length, std::int32_t value, int* chosen) {
  int slot = 0;
  int found = NodeSearch(handle, node, key, length, value, &slot);
  *chosen = found == 0 ? slot : slot - 1;
  return node.Child(*chosen);
}

// Leaves the cursor on the first entry at or after (key, value): 1, -3 or -1.
int Descend(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t value) {
  IndexFile* file = handle->file;
  if (file->header.root == 0) {
    SetEnd(handle->cursor);
    return kBtEnd;
  }
  PinnedNode node;
  std::int32_t block = file->header.root;
  for (int depth = 1;; ++depth) {
    if (!node.Read(file, block)) return FailRead(kAtDescend);
    Node view = node.View();
    if (view.IsLeaf()) break;
    if (depth >= kMaxHeight || view.Count() < 0) return Fail(kErrDamaged, kAtDescend);
    int chosen = 0;
    block = ChooseChild(handle, view, key, length, value, &chosen);
  }
  Node leaf = node.View();
  int slot = 0;
  if (NodeSearch(handle, leaf, key, length, value, &slot) > 0) {
    if (leaf.Next() == 0) {
      SetEnd(handle->cursor);
      return node.Unpin() ? kBtEnd : Fail(kErrUnpin, kAtDescend);
    }
    SetCursor(handle->cursor, kBtOk, leaf.Next(), 0);
  } else {
    SetCursor(handle->cursor, kBtOk, block, slot);
  }
  return node.Unpin() ? kBtOk : Fail(kErrUnpin, kAtDescend);
}

// Value (and whether its key equals `key`) of the entry under the cursor: 1, the state, or -1.
int ReadEntry(IndexHandle* handle, std::int16_t where, std::int32_t* value, const char* key,
              std::int16_t length, bool* sameKey) {
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, where)) return -1;
  Node node = leaf.View();
  int slot = handle->cursor.slot;
  *value = node.Value(slot);
  if (sameKey != nullptr) {
    *sameKey = handle->compare(key, length, node.Key(slot),
                               static_cast<std::int16_t>(node.KeyLength(slot))) == 0;
  }
  return leaf.Unpin() ? kBtOk : Fail(kErrUnpin, where);
}

int ReadValue(IndexHandle* handle, std::int32_t* value) {
  return ReadEntry(handle, kAtReadValue, value, nullptr, 0, nullptr);
}

// The leaf after a full one must start above where the full one ends; a chain that runs back
// (a damaged file) would otherwise walk in circles. Gives the next leaf's first value.
bool NextLeafFollows(IndexHandle* handle, const Node& leaf, std::int32_t next,
                     std::int32_t* firstValue) {
  PinnedNode after;
  if (!after.Read(handle->file, next)) return FailRead(kAtStep), false;
  Node view = after.View();
  int last = leaf.Count() - 1;
  if (!view.IsLeaf() || view.Count() < 1 ||
      CompareEntry(handle, leaf.Key(last), static_cast<std::int16_t>(leaf.KeyLength(last)),
                   leaf.Value(last), view, 0) >= 0) {
    return Fail(kErrDamaged, kAtStep), false;
  }
  *firstValue = view.Value(0);
  return true;
}

// Moves the cursor one entry on; when that lands on an entry, its value is read from the leaf
// pinned for the move, so a walk reads each leaf once per step.
int Step(IndexHandle* handle, std::int32_t* value) {
  Cursor& cursor = handle->cursor;
  if (cursor.state == kBtEnd) return kBtEnd;
  if (cursor.state != kBtOk) {
    if (handle->file->header.root == 0) {
      SetEnd(cursor);
      return kBtEnd;
    }
    SetCursor(cursor, kBtOk, handle->file->header.firstLeaf, 0);
    return ReadValue(handle, value);
  }
  PinnedNode leaf;
  if (!leaf.Read(handle->file, cursor.block)) return FailRead(kAtStep);
  Node node = leaf.View();
  if (!node.IsLeaf()) return Fail(kErrDamaged, kAtStep);
  if (cursor.slot + 1 < node.Count()) {
    SetCursor(cursor, kBtOk, cursor.block, cursor.slot + 1);
    *value = node.Value(cursor.slot);
  } else if (node.Next() == 0) {
    SetEnd(cursor);
  } else {
    if (node.Count() < 1 || !NextLeafFollows(handle, node, node.Next(), value)) {
      return Fail(kErrDamaged, kAtStep);
    }
    SetCursor(cursor, kBtOk, node.Next(), 0);
  }
  if (!leaf.Unpin()) return Fail(kErrUnpin, kAtStep);
  return cursor.state;
}

// Length and up to `capacity` bytes of the key under the cursor (none without a buffer), with a
// zero byte after a shorter key: 1, the state, or -1 (failures with where 15).
// Copies the key of the node's slot: its length, and up to `capacity` of its bytes with a zero
// byte after a shorter key.
void CopyKey(const Node& node, int slot, char* buffer, std::int16_t capacity,
             std::int16_t* length) {
  int keyLength = node.KeyLength(slot);
  *length = static_cast<std::int16_t>(keyLength);
  if (buffer == nullptr) return;
  int copied = keyLength < capacity ? keyLength : (capacity > 0 ? capacity : 0);
  if (copied > 0) std::memcpy(buffer, node.Key(slot), static_cast<std::size_t>(copied));
  if (keyLength < capacity) buffer[keyLength] = '\0';
}

int ReadKey(IndexHandle* handle, char* buffer, std::int16_t capacity, std::int16_t* length) {
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtReadKey)) return -1;
  CopyKey(leaf.View(), handle->cursor.slot, buffer, capacity, length);
  return leaf.Unpin() ? kBtOk : Fail(kErrUnpin, kAtReadKey);
}

}  // namespace

int BtFind(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t* value) {
  BeginOperation(kOpFind);
  if (!CheckHandle(handle)) return -1;
  int result = Descend(handle, key, length, 0);
  if (result != kBtOk) return result;
  bool same = false;
  result = ReadEntry(handle, kAtReadValue, value, key, length, &same);
  if (result != kBtOk) return result;
  return same ? kBtFound : kBtGreater;
}

int BtFindEntry(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t* value) {
  BeginOperation(kOpFindEntry);
  if (!CheckHandle(handle)) return -1;
  std::int32_t wanted = *value;
  int result = Descend(handle, key, length, wanted);
  if (result != kBtOk) return result;
  bool same = false;
  result = ReadEntry(handle, kAtReadValue, value, key, length, &same);
  if (result != kBtOk) return result;
  return same && *value == wanted ? kBtFound : kBtGreater;
}

int BtNext(IndexHandle* handle, std::int32_t* value) {
  BeginOperation(kOpNext);
  if (!CheckHandle(handle)) return -1;
  return Step(handle, value);
}

int BtKeyLength(IndexHandle* handle, std::int16_t* length) {
  BeginOperation(kOpKeyLength);
  if (!CheckHandle(handle)) return -1;
  return ReadKey(handle, nullptr, 0, length);
}

int BtGetKey(IndexHandle* handle, char* buffer, std::int16_t capacity) {
  BeginOperation(kOpGetKey);
  if (!CheckHandle(handle)) return -1;
  std::int16_t length = 0;
  return ReadKey(handle, buffer, capacity, &length);
}

int BtReadKey(IndexHandle* handle, char* buffer, std::int16_t capacity, std::int16_t* length) {
  BeginOperation(kOpGetKey);
  if (!CheckHandle(handle)) return -1;
  return ReadKey(handle, buffer, capacity, length);
}

int BtLeafRest(IndexHandle* handle, std::int16_t* count, char* buffer, std::int16_t capacity,
               std::int16_t* length) {
  BeginOperation(kOpGetKey);
  if (!CheckHandle(handle)) return -1;
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtReadKey)) return -1;
  Node node = leaf.View();
  *count = static_cast<std::int16_t>(node.Count() - handle->cursor.slot);
  CopyKey(node, node.Count() - 1, buffer, capacity, length);
  return leaf.Unpin() ? kBtOk : Fail(kErrUnpin, kAtReadKey);
}

int BtNextLeaf(IndexHandle* handle, std::int32_t* value) {
  BeginOperation(kOpNext);
  if (!CheckHandle(handle)) return -1;
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtStep)) return -1;
  // On the leaf's last entry, one step goes on to the next leaf, with its checks.
  handle->cursor.slot = static_cast<std::int16_t>(leaf.View().Count() - 1);
  if (!leaf.Unpin()) return Fail(kErrUnpin, kAtStep);
  return Step(handle, value);
}

int BtReadRun(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t* values,
              int capacity, int* count, std::int32_t* value, bool* sameKey) {
  BeginOperation(kOpNext);
  *count = 0;
  if (!CheckHandle(handle)) return -1;
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtStep)) return -1;
  Node node = leaf.View();
  const int first = handle->cursor.slot;
  int slot = first;
  bool same = true;
  for (; slot < node.Count() && *count < capacity; ++slot) {
    // Equal keys written side by side share their bytes; only a new key needs comparing.
    if ((slot == first || !node.SharesKey(slot, slot - 1)) &&
        handle->compare(key, length, node.Key(slot),
                        static_cast<std::int16_t>(node.KeyLength(slot))) != 0) {
      same = false;
      break;
    }
    values[(*count)++] = node.Value(slot);
  }
  if (slot < node.Count()) {
    handle->cursor.slot = static_cast<std::int16_t>(slot);
    *value = node.Value(slot);
    *sameKey = same && handle->compare(key, length, node.Key(slot),
                                       static_cast<std::int16_t>(node.KeyLength(slot))) == 0;
    return leaf.Unpin() ? kBtOk : Fail(kErrUnpin, kAtStep);
  }
  // The copy ended the leaf: a step from its last entry goes on to the next leaf, with its checks.
  handle->cursor.slot = static_cast<std::int16_t>(slot - 1);
  if (!leaf.Unpin()) return Fail(kErrUnpin, kAtStep);
  const int stepped = Step(handle, value);
  if (stepped != kBtOk) return stepped;
  return ReadEntry(handle, kAtReadValue, value, key, length, sameKey);
}

int BtSavePosition(IndexHandle* handle) {
  BeginOperation(kOpSavePosition);
  if (!CheckHandle(handle)) return -1;
  handle->saved = handle->cursor;
  return kBtOk;
}

int BtRestorePosition(IndexHandle* handle, std::int32_t* value) {
  BeginOperation(kOpRestorePosition);
  if (!CheckHandle(handle)) return -1;
  if (handle->saved.state == -1) return Fail(kErrNothingSaved, kAtRestore);
  Cursor before = handle->cursor;
  handle->cursor = handle->saved;
  if (handle->cursor.state != kBtOk) return handle->cursor.state;
  int result = ReadValue(handle, value);
  if (result != kBtOk) handle->cursor = before;
  return result;
}

}  // namespace btindex
