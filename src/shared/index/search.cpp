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

Result NodeSearch(const IndexHandle* handle, const Node& node, const char* key, std::int16_t length,
                  std::int32_t value, int* slot) {
  int count = node.Count();
  if (count <= 0) {
    *slot = 0;
    return Result::kEnd;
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
      return Result::kFound;
    }
  }
  *slot = c > 0 ? middle + 1 : middle;
  return *slot < count ? Result::kGreater : Result::kEnd;
}

bool ReadCursorLeaf(IndexHandle* handle, PinnedNode& leaf, std::int16_t where) {
  Engine& engine = EngineOf(handle);
  if (!leaf.Read(handle->file, handle->cursor.block)) return FailRead(engine, where), false;
  Node node = leaf.View();
  if (!node.IsLeaf()) return Fail(engine, kErrDamaged, where), false;
  if (handle->cursor.slot < 0 || handle->cursor.slot >= node.Count()) {
    return Fail(engine, kErrSlot, where), false;
  }
  return true;
}

namespace {

void SetCursor(Cursor& cursor, Result state, std::int32_t block, int slot) {
  cursor.state = state;
  cursor.block = block;
  cursor.slot = static_cast<std::int16_t>(slot);
}

void SetEnd(Cursor& cursor) { SetCursor(cursor, Result::kEnd, -1, -1); }

// Child of a branch to descend to for (key, value): the entry at or before it.
std::int32_t ChooseChild(const IndexHandle* handle, const Node& node, const char* key,
                         std::int16_t length, std::int32_t value, int* chosen) {
  int slot = 0;
  const Result found = NodeSearch(handle, node, key, length, value, &slot);
  *chosen = found == Result::kFound ? slot : slot - 1;
  return node.Child(*chosen);
}

// Leaves the cursor on the first entry at or after (key, value): kOk, kEnd or kFailed.
Result Descend(IndexHandle* handle, const char* key, std::int16_t length, std::int32_t value) {
  IndexFile* file = handle->file;
  Engine& engine = EngineOf(file);
  if (file->header.root == 0) {
    SetEnd(handle->cursor);
    return Result::kEnd;
  }
  PinnedNode node;
  std::int32_t block = file->header.root;
  for (int depth = 1;; ++depth) {
    if (!node.Read(file, block)) return FailRead(engine, kAtDescend);
    Node view = node.View();
    if (view.IsLeaf()) break;
    if (depth >= kMaxHeight || view.Count() < 0) return Fail(engine, kErrDamaged, kAtDescend);
    int chosen = 0;
    block = ChooseChild(handle, view, key, length, value, &chosen);
  }
  Node leaf = node.View();
  int slot = 0;
  if (NodeSearch(handle, leaf, key, length, value, &slot) == Result::kEnd) {
    if (leaf.Next() == 0) {
      SetEnd(handle->cursor);
      return node.Unpin() ? Result::kEnd : Fail(engine, kErrUnpin, kAtDescend);
    }
    SetCursor(handle->cursor, Result::kOk, leaf.Next(), 0);
  } else {
    SetCursor(handle->cursor, Result::kOk, block, slot);
  }
  return node.Unpin() ? Result::kOk : Fail(engine, kErrUnpin, kAtDescend);
}

// Value (and whether its key equals `key`) of the entry under the cursor: kOk, the state, or
// kFailed.
Result ReadEntry(IndexHandle* handle, std::int16_t where, std::int32_t* value, const char* key,
                 std::int16_t length, bool* sameKey) {
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, where)) return Result::kFailed;
  Node node = leaf.View();
  int slot = handle->cursor.slot;
  *value = node.Value(slot);
  if (sameKey != nullptr) {
    *sameKey = handle->compare(key, length, node.Key(slot),
                               static_cast<std::int16_t>(node.KeyLength(slot))) == 0;
  }
  return leaf.Unpin() ? Result::kOk : Fail(EngineOf(handle), kErrUnpin, where);
}

Result ReadValue(IndexHandle* handle, std::int32_t* value) {
  return ReadEntry(handle, kAtReadValue, value, nullptr, 0, nullptr);
}

// The leaf after a full one must start above where the full one ends; a chain that runs back
// (a damaged file) would otherwise walk in circles. Gives the next leaf's first value.
bool NextLeafFollows(IndexHandle* handle, const Node& leaf, std::int32_t next,
                     std::int32_t* firstValue) {
  PinnedNode after;
  if (!after.Read(handle->file, next)) return FailRead(EngineOf(handle), kAtStep), false;
  Node view = after.View();
  int last = leaf.Count() - 1;
  if (!view.IsLeaf() || view.Count() < 1 ||
      CompareEntry(handle, leaf.Key(last), static_cast<std::int16_t>(leaf.KeyLength(last)),
                   leaf.Value(last), view, 0) >= 0) {
    return Fail(EngineOf(handle), kErrDamaged, kAtStep), false;
  }
  *firstValue = view.Value(0);
  return true;
}

// Moves the cursor one entry on; when that lands on an entry, its value is read from the leaf
// pinned for the move, so a walk reads each leaf once per step.
Result Step(IndexHandle* handle, std::int32_t* value) {
  Engine& engine = EngineOf(handle);
  Cursor& cursor = handle->cursor;
  if (cursor.state == Result::kEnd) return Result::kEnd;
  if (cursor.state != Result::kOk) {
    if (handle->file->header.root == 0) {
      SetEnd(cursor);
      return Result::kEnd;
    }
    SetCursor(cursor, Result::kOk, handle->file->header.firstLeaf, 0);
    return ReadValue(handle, value);
  }
  PinnedNode leaf;
  if (!leaf.Read(handle->file, cursor.block)) return FailRead(engine, kAtStep);
  Node node = leaf.View();
  if (!node.IsLeaf()) return Fail(engine, kErrDamaged, kAtStep);
  if (cursor.slot + 1 < node.Count()) {
    SetCursor(cursor, Result::kOk, cursor.block, cursor.slot + 1);
    *value = node.Value(cursor.slot);
  } else if (node.Next() == 0) {
    SetEnd(cursor);
  } else {
    if (node.Count() < 1 || !NextLeafFollows(handle, node, node.Next(), value)) {
      return Fail(engine, kErrDamaged, kAtStep);
    }
    SetCursor(cursor, Result::kOk, node.Next(), 0);
  }
  if (!leaf.Unpin()) return Fail(engine, kErrUnpin, kAtStep);
  return cursor.state;
}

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

// Length and up to `capacity` bytes of the key under the cursor (none without a buffer), with a
// zero byte after a shorter key: kOk, the state, or kFailed (failures with where 15).
Result ReadKey(IndexHandle* handle, char* buffer, std::int16_t capacity, std::int16_t* length) {
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtReadKey)) return Result::kFailed;
  CopyKey(leaf.View(), handle->cursor.slot, buffer, capacity, length);
  return leaf.Unpin() ? Result::kOk : Fail(EngineOf(handle), kErrUnpin, kAtReadKey);
}

}  // namespace

Result BtFind(Engine& engine, IndexHandle* handle, const char* key, std::int16_t length,
              std::int32_t* value) {
  BeginOperation(engine, kOpFind);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  Result result = Descend(handle, key, length, 0);
  if (result != Result::kOk) return result;
  bool same = false;
  result = ReadEntry(handle, kAtReadValue, value, key, length, &same);
  if (result != Result::kOk) return result;
  return same ? Result::kFound : Result::kGreater;
}

Result BtFindEntry(Engine& engine, IndexHandle* handle, const char* key, std::int16_t length,
                   std::int32_t* value) {
  BeginOperation(engine, kOpFindEntry);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  std::int32_t wanted = *value;
  Result result = Descend(handle, key, length, wanted);
  if (result != Result::kOk) return result;
  bool same = false;
  result = ReadEntry(handle, kAtReadValue, value, key, length, &same);
  if (result != Result::kOk) return result;
  return same && *value == wanted ? Result::kFound : Result::kGreater;
}

Result BtNext(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  BeginOperation(engine, kOpNext);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  return Step(handle, value);
}

Result BtKeyLength(Engine& engine, IndexHandle* handle, std::int16_t* length) {
  BeginOperation(engine, kOpKeyLength);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  return ReadKey(handle, nullptr, 0, length);
}

Result BtGetKey(Engine& engine, IndexHandle* handle, char* buffer, std::int16_t capacity) {
  BeginOperation(engine, kOpGetKey);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  std::int16_t length = 0;
  return ReadKey(handle, buffer, capacity, &length);
}

Result BtReadKey(Engine& engine, IndexHandle* handle, char* buffer, std::int16_t capacity,
                 std::int16_t* length) {
  BeginOperation(engine, kOpGetKey);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  return ReadKey(handle, buffer, capacity, length);
}

Result BtLeafRest(Engine& engine, IndexHandle* handle, std::int16_t* count, char* buffer,
                  std::int16_t capacity, std::int16_t* length) {
  BeginOperation(engine, kOpGetKey);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtReadKey)) return Result::kFailed;
  Node node = leaf.View();
  *count = static_cast<std::int16_t>(node.Count() - handle->cursor.slot);
  CopyKey(node, node.Count() - 1, buffer, capacity, length);
  return leaf.Unpin() ? Result::kOk : Fail(engine, kErrUnpin, kAtReadKey);
}

Result BtNextLeaf(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  BeginOperation(engine, kOpNext);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtStep)) return Result::kFailed;
  // On the leaf's last entry, one step goes on to the next leaf, with its checks.
  handle->cursor.slot = static_cast<std::int16_t>(leaf.View().Count() - 1);
  if (!leaf.Unpin()) return Fail(engine, kErrUnpin, kAtStep);
  return Step(handle, value);
}

Result BtReadRun(Engine& engine, IndexHandle* handle, const char* key, std::int16_t length,
                 std::int32_t* values, int capacity, int* count, std::int32_t* value,
                 bool* sameKey) {
  BeginOperation(engine, kOpNext);
  *count = 0;
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  PinnedNode leaf;
  if (!ReadCursorLeaf(handle, leaf, kAtStep)) return Result::kFailed;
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
    return leaf.Unpin() ? Result::kOk : Fail(engine, kErrUnpin, kAtStep);
  }
  // The copy ended the leaf: a step from its last entry goes on to the next leaf, with its checks.
  handle->cursor.slot = static_cast<std::int16_t>(slot - 1);
  if (!leaf.Unpin()) return Fail(engine, kErrUnpin, kAtStep);
  const Result stepped = Step(handle, value);
  if (stepped != Result::kOk) return stepped;
  return ReadEntry(handle, kAtReadValue, value, key, length, sameKey);
}

Result BtSavePosition(Engine& engine, IndexHandle* handle) {
  BeginOperation(engine, kOpSavePosition);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  handle->saved = handle->cursor;
  return Result::kOk;
}

Result BtRestorePosition(Engine& engine, IndexHandle* handle, std::int32_t* value) {
  BeginOperation(engine, kOpRestorePosition);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  if (handle->saved.state == Result::kFailed) return Fail(engine, kErrNothingSaved, kAtRestore);
  Cursor before = handle->cursor;
  handle->cursor = handle->saved;
  if (handle->cursor.state != Result::kOk) return handle->cursor.state;
  Result result = ReadValue(handle, value);
  if (result != Result::kOk) handle->cursor = before;
  return result;
}

}  // namespace btindex
