// Engine start and stop, index files and handles, diagnostics, pinned nodes, cursor keeping.
#include <new>

#include "platform/platform.h"
#include "shared/index/engine.h"

namespace btindex {

namespace {

// Process-wide, as the engine's interface is: every Bt* and Index* call works on the one engine
// that BtInit started (once per index built, once per search request).
Engine gEngine;

bool FileIsLive(const IndexFile* file) {
  for (IndexFile* f = gEngine.files; f != nullptr; f = f->next) {
    if (f == file) return true;
  }
  return false;
}

bool HandleIsLive(const IndexHandle* handle) {
  for (IndexHandle* h = gEngine.handles; h != nullptr; h = h->next) {
    if (h == handle) return true;
  }
  return false;
}

template <typename T>
void Unlink(T*& list, T* item) {
  for (T** link = &list; *link != nullptr; link = &(*link)->next) {
    if (*link == item) {
      *link = item->next;
      return;
    }
  }
}

// The record for this exact name, or a new one at the front of the list; `made` says which.
IndexFile* FindOrMakeFile(std::string_view name, bool* made) {
  *made = false;
  for (IndexFile* f = gEngine.files; f != nullptr; f = f->next) {
    if (f->name == name) return f;
  }
  auto* file = new (std::nothrow) IndexFile;
  if (file == nullptr) return nullptr;
  file->name.assign(name);
  file->next = gEngine.files;
  gEngine.files = file;
  *made = true;
  return file;
}

IndexHandle* MakeHandle(IndexFile* file, CompareFunction compare) {
  auto* handle = new (std::nothrow) IndexHandle;
  if (handle == nullptr) return nullptr;
  handle->file = file;
  handle->compare = compare != nullptr ? compare : BtDefaultCompare;
  handle->next = gEngine.handles;
  gEngine.handles = handle;
  return handle;
}

void FreeHandle(IndexHandle* handle) {
  Unlink(gEngine.handles, handle);
  delete handle;
}

void FreeFile(IndexFile* file) {
  Unlink(gEngine.files, file);
  delete file;
}

// Undoes a failed create or open: the handle goes, and the file record when this call made it.
IndexHandle* Abandon(IndexHandle* handle, IndexFile* file, bool madeFile) {
  if (handle != nullptr) FreeHandle(handle);
  if (madeFile) FreeFile(file);
  return nullptr;
}

// Empties the named file and writes its node size as the first two bytes. An existing file is
// taken under an exclusive lock first, so a file another process is reading or writing is left
// alone. Records kind 1 or 8 (where 1) on failure.
bool StartEmptyFile(std::string_view name, std::int16_t nodeSize) {
  platform::File file;
  if (platform::FileExists(name)) {
    file = platform::OpenForUpdate(name);
    if (!file.IsOpen() || !file.LockExclusive() || !file.Truncate(0)) {
      Fail(kErrCreate, kAtCreate);
      return false;
    }
  } else {
    file = platform::CreateOrReplace(name);
    if (!file.IsOpen()) {
      Fail(kErrCreate, kAtCreate);
      return false;
    }
  }
  std::uint8_t size[2];
  Put16(size, nodeSize);
  if (file.WriteAt(size, 2, 0) != 2) {
    Fail(kErrWrite, kAtCreate);
    return false;
  }
  return true;
}

// Writes the header copy with a fresh checksum into block 0 at once.
bool WriteHeader(IndexFile* file, std::int16_t where) {
  std::uint8_t* block = CacheGetBlock(file->cached, 0);
  if (block == nullptr) {
    Fail(kErrRead, where);
    return false;
  }
  EncodeHeader(file->header, block);
  if (CacheReleaseBlock(file->cached, block, true) != 1) {
    Fail(kErrWrite, where);
    return false;
  }
  return true;
}

// Reads and checks block 0 into the header copy. Besides the checksum, the fields must describe
// a file this engine can walk, and the last block must be the file's last: every block is
// written when it is allocated, so a file of another length was cut short or written by a
// process that never closed it. Anything else counts as a damaged header, and so does a node
// size too small to hold the header: the block read would end before the fields decoded from it.
bool ReadHeader(IndexFile* file) {
  if (CacheNodeSize(file->cached) < kMinNodeSize) {
    Fail(kErrChecksum, kAtReadHeader);
    return false;
  }
  std::uint8_t* block = CacheGetBlock(file->cached, 0);
  if (block == nullptr) {
    Fail(kErrRead, kAtReadHeader);
    return false;
  }
  IndexHeader h = DecodeHeader(block);
  bool matches = HeaderChecksumMatches(block);
  if (CacheUnpinBlock(file->cached, block) != 1) {
    Fail(kErrUnpin, kAtReadHeader);
    return false;
  }
  auto inFile = [&](std::int32_t b) { return b >= 0 && b <= h.lastBlock; };
  bool sane = h.nodeSize >= kMinNodeSize && h.nodeSize == CacheNodeSize(file->cached) &&
              h.lastBlock >= 0 && inFile(h.root) && inFile(h.firstLeaf) && inFile(h.lastLeaf) &&
              inFile(h.freeChain) && h.height >= 0 && h.height <= kMaxHeight &&
              (static_cast<std::int64_t>(h.lastBlock) + 1) * h.nodeSize ==
                  CacheFileSize(file->cached);
  if (!matches || !sane) {
    Fail(kErrChecksum, kAtReadHeader);
    return false;
  }
  file->header = h;
  return true;
}

// Flush without touching BtOperation: dirty blocks, then the header when entries were added.
int FlushFile(IndexFile* file) {
  int result = 1;
  if (CacheFlushFile(file->cached) != 1) result = Fail(kErrWriteBack, kAtFlush);
  if (file->changed) {
    std::int16_t kind = gEngine.kind, where = gEngine.where;
    if (WriteHeader(file, kAtWriteHeader)) {
      file->changed = false;
    } else if (result != 1) {
      gEngine.kind = kind;  // the first failure is the one reported
      gEngine.where = where;
    } else {
      result = -1;
    }
  }
  return result;
}

int CloseHandle(IndexHandle* handle) {
  if (!CheckHandle(handle)) return -1;
  IndexFile* file = handle->file;
  int result = FlushFile(file);
  FreeHandle(handle);
  if (--file->openCount < 1) {
    if (CacheCloseFile(file->cached) != 1 && result == 1) result = Fail(kErrCloseFile, kAtClose);
    FreeFile(file);
  }
  return result;
}

}  // namespace

Engine& TheEngine() { return gEngine; }

void BeginOperation(std::int16_t operation) {
  gEngine.operation = operation;
  gEngine.kind = gEngine.where = 0;
}

int Fail(std::int16_t kind, std::int16_t where) {
  gEngine.kind = kind;
  gEngine.where = where;
  return -1;
}

int FailRead(std::int16_t where) {
  return Fail(gEngine.readFoundFree ? kErrDamaged : kErrRead, where);
}

bool CheckHandle(const IndexHandle* handle) {
  if (!HandleIsLive(handle)) return Fail(kErrHandleNotLive, kAtCheckHandle), false;
  if (!FileIsLive(handle->file)) return Fail(kErrFileNotLive, kAtCheckHandle), false;
  return true;
}

std::int16_t BtOperation() { return gEngine.operation; }
std::int16_t BtErrorKind() { return gEngine.kind; }
std::int16_t BtErrorWhere() { return gEngine.where; }

const char* DescribeErrorKind(std::int16_t kind) {
  switch (kind) {
    case kErrNone: return "no error";
    case kErrCreate: return "the index file could not be created";
    case kErrOpen: return "the index file could not be opened for block access";
    case kErrNotStarted: return "the index engine is not started";
    case kErrCacheState: return "the block cache is in the wrong state";
    case kErrMemory: return "out of memory";
    case kErrRead: return "a block could not be read";
    case kErrNoBuffer: return "no cache buffer for a new block";
    case kErrWrite: return "a block could not be written";
    case kErrUnpin: return "a block could not be released";
    case kErrWriteBack: return "the file's changed blocks could not be written back";
    case kErrCloseFile: return "the file could not be closed";
    case kErrChecksum: return "the header checksum does not match";
    case kErrNodeSize: return "the node size exceeds the cache buffer size";
    case kErrFileNotLive: return "not an open index file";
    case kErrHandleNotLive: return "not an open handle";
    case kErrSlot: return "the cursor lies outside its block";
    case kErrDuplicateKey: return "the key is present and duplicate keys are not allowed";
    case kErrDuplicateEntry: return "the entry is already present";
    case kErrDamaged: return "the index is damaged";
    case kErrNothingSaved: return "no position has been saved";
    case kErrKeyTooLong: return "the key is longer than a node can hold";
  }
  return "unknown error";
}

int BtInit(std::int16_t count, std::int16_t size) {
  BeginOperation(kOpInit);
  if (gEngine.cache != nullptr) return Fail(kErrCacheState, kAtStart);
  if (count == 0) count = 5;
  if (count < 4) count = 4;
  if (size < 28) size = kDefaultNodeSize;
  gEngine.cache = CacheCreate(static_cast<std::uint16_t>(size), count);
  if (gEngine.cache == nullptr) return Fail(kErrMemory, kAtStart);
  gEngine.bufferSize = size;
  gEngine.bufferCount = count;
  return 1;
}

int BtTerminate() {
  BeginOperation(kOpTerminate);
  if (gEngine.cache == nullptr) return Fail(kErrNotStarted, kAtStop);
  int result = 1;
  std::int16_t kind = 0, where = 0;
  while (gEngine.handles != nullptr) {
    if (CloseHandle(gEngine.handles) != 1 && result == 1) {
      result = -1;
      kind = gEngine.kind;
      where = gEngine.where;
    }
  }
  if (CacheDestroy(gEngine.cache) != 1 && result == 1) {
    result = -1;
    kind = kErrCacheState;
    where = kAtFreeCache;
  }
  gEngine.cache = nullptr;
  gEngine.bufferSize = gEngine.bufferCount = 0;
  gEngine.kind = kind;
  gEngine.where = where;
  return result;
}

std::int16_t BtBufferSize() {
  BeginOperation(kOpBufferSize);
  return gEngine.bufferSize;
}

IndexHandle* BtCreate(std::string_view name, CompareFunction compare, std::int16_t nodeSize) {
  BeginOperation(kOpCreate);
  if (nodeSize == 0) nodeSize = kDefaultNodeSize;
  if (nodeSize < kMinNodeSize) nodeSize = kMinNodeSize;
  if (nodeSize > gEngine.bufferSize) return Fail(kErrNodeSize, kAtInitHeader), nullptr;
  if (gEngine.cache == nullptr) return Fail(kErrNotStarted, kAtCreate), nullptr;
  bool madeFile = false;
  IndexFile* file = FindOrMakeFile(name, &madeFile);
  if (file == nullptr) return Fail(kErrMemory, kAtAllocFile), nullptr;
  IndexHandle* handle = MakeHandle(file, compare);
  if (handle == nullptr) return Fail(kErrMemory, kAtAllocHandle), Abandon(nullptr, file, madeFile);
  // Emptying a file that other handles are using would pull it from under them.
  if (!madeFile) return Fail(kErrCreate, kAtCreate), Abandon(handle, file, madeFile);
  if (!StartEmptyFile(name, nodeSize)) return Abandon(handle, file, madeFile);
  file->cached = CacheOpenFile(name, gEngine.cache, FileAccess::kUpdate);
  if (file->cached == nullptr) return Fail(kErrOpen, kAtOpen), Abandon(handle, file, madeFile);
  file->header = IndexHeader{};
  file->header.nodeSize = nodeSize;
  std::uint8_t* block = CacheNewBlock(file->cached, 0);
  bool written = false;
  if (block == nullptr) {
    Fail(kErrNoBuffer, kAtInitHeader);
  } else {
    EncodeHeader(file->header, block);
    written = CacheReleaseBlock(file->cached, block, true) == 1;
    if (!written) Fail(kErrWrite, kAtInitHeader);
  }
  if (!written) {
    (void)CacheCloseFile(file->cached);
    return Abandon(handle, file, madeFile);
  }
  ++file->openCount;
  return handle;
}

IndexHandle* BtOpen(std::string_view name, CompareFunction compare) {
  BeginOperation(kOpOpen);
  if (gEngine.cache == nullptr) return Fail(kErrNotStarted, kAtOpen), nullptr;
  bool madeFile = false;
  IndexFile* file = FindOrMakeFile(name, &madeFile);
  if (file == nullptr) return Fail(kErrMemory, kAtAllocFile), nullptr;
  IndexHandle* handle = MakeHandle(file, compare);
  if (handle == nullptr) return Fail(kErrMemory, kAtAllocHandle), Abandon(nullptr, file, madeFile);
  if (file->openCount > 0) {
    ++file->openCount;
    return handle;
  }
  file->cached = CacheOpenFile(name, gEngine.cache, FileAccess::kRead);
  if (file->cached == nullptr) {
    Fail(CacheStatus() == kCacheNodeTooLarge ? kErrNodeSize : kErrOpen, kAtOpen);
    return Abandon(handle, file, madeFile);
  }
  if (!ReadHeader(file)) {
    (void)CacheCloseFile(file->cached);
    return Abandon(handle, file, madeFile);
  }
  ++file->openCount;
  return handle;
}

int BtFlush(IndexHandle* handle) {
  BeginOperation(kOpFlush);
  if (!CheckHandle(handle)) return -1;
  return FlushFile(handle->file);
}

int BtClose(IndexHandle* handle) {
  BeginOperation(kOpClose);
  return CloseHandle(handle);
}

// Before the first change through a read-only open, the file is taken for update. The header on
// disk must still be the one read at open; otherwise another writer changed the file meanwhile.
int TakeForUpdate(IndexFile* file) {
  if (CacheFileWritable(file->cached)) return 1;
  if (CacheMakeWritable(file->cached) != 1) return Fail(kErrOpen, kAtOpen);
  IndexHeader before = file->header;
  if (!ReadHeader(file)) return -1;
  if (!(file->header == before)) {
    file->header = before;
    return Fail(kErrOpen, kAtOpen);
  }
  return 1;
}

// ---- Pinned nodes ---------------------------------------------------------------------------

bool PinnedNode::Read(IndexFile* file, std::int32_t block) {
  (void)Unpin();
  gEngine.readFoundFree = false;
  if (block < 1 || block > file->header.lastBlock) return false;
  std::uint8_t* data = CacheGetBlock(file->cached, block);
  if (data == nullptr) return false;
  Node node(data, file->header.nodeSize);
  if (!CacheBlockChecked(data)) {
    if (!NodeIsSound(node, file->header.lastBlock)) {
      (void)CacheUnpinBlock(file->cached, data);
      return false;
    }
    CacheMarkChecked(data);
  }
  if (IsFreeBlock(node)) {
    gEngine.readFoundFree = true;
    (void)CacheUnpinBlock(file->cached, data);
    return false;
  }
  file_ = file;
  block_ = block;
  data_ = data;
  return true;
}

void PinnedNode::Adopt(IndexFile* file, std::int32_t block, std::uint8_t* data) {
  (void)Unpin();
  file_ = file;
  block_ = block;
  data_ = data;
}

bool PinnedNode::Unpin() {
  if (data_ == nullptr) return true;
  std::uint8_t* data = data_;
  data_ = nullptr;
  return CacheUnpinBlock(file_->cached, data) == 1;
}

bool PinnedNode::ReleaseDirty() {
  if (data_ == nullptr) return true;
  std::uint8_t* data = data_;
  data_ = nullptr;
  file_->changed = true;
  return CacheReleaseBlock(file_->cached, data, false) == 1;
}

// ---- Cursor keeping -------------------------------------------------------------------------

namespace {

template <typename Change>
void ForEachCursor(IndexFile* file, Change change) {
  for (IndexHandle* h = gEngine.handles; h != nullptr; h = h->next) {
    if (h->file != file) continue;
    if (h->cursor.state == kBtOk) change(h->cursor);
    if (h->saved.state == kBtOk) change(h->saved);
  }
}

}  // namespace

void ShiftCursors(IndexFile* file, std::int32_t block, int from, int delta) {
  ForEachCursor(file, [&](Cursor& c) {
    if (c.block == block && c.slot >= from) c.slot = static_cast<std::int16_t>(c.slot + delta);
  });
}

void MoveCursors(IndexFile* file, std::int32_t block, int slot, std::int32_t toBlock, int toSlot) {
  ForEachCursor(file, [&](Cursor& c) {
    if (c.block == block && c.slot == slot) {
      c.block = toBlock;
      c.slot = static_cast<std::int16_t>(toSlot);
    }
  });
}

void MoveCursorTail(IndexFile* file, std::int32_t block, int from, std::int32_t toBlock) {
  ForEachCursor(file, [&](Cursor& c) {
    if (c.block == block && c.slot >= from) {
      c.block = toBlock;
      c.slot = static_cast<std::int16_t>(c.slot - from);
    }
  });
}

}  // namespace btindex
