// Engine start and stop, index files and handles, diagnostics, pinned nodes, cursor keeping.
#include <new>

#include "platform/platform.h"
#include "shared/index/engine.h"

namespace btindex {

namespace {

bool FileIsLive(const Engine& engine, const IndexFile* file) {
  for (IndexFile* f = engine.files; f != nullptr; f = f->next) {
    if (f == file) return true;
  }
  return false;
}

bool HandleIsLive(const Engine& engine, const IndexHandle* handle) {
  for (IndexHandle* h = engine.handles; h != nullptr; h = h->next) {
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
IndexFile* FindOrMakeFile(Engine& engine, std::string_view name, bool* made) {
  *made = false;
  for (IndexFile* f = engine.files; f != nullptr; f = f->next) {
    if (f->name == name) return f;
  }
  auto* file = new (std::nothrow) IndexFile;
  if (file == nullptr) return nullptr;
  file->engine = &engine;
  file->name.assign(name);
  file->next = engine.files;
  engine.files = file;
  *made = true;
  return file;
}

IndexHandle* MakeHandle(IndexFile* file, CompareFunction compare) {
  auto* handle = new (std::nothrow) IndexHandle;
  if (handle == nullptr) return nullptr;
  handle->file = file;
  handle->compare = compare != nullptr ? compare : BtDefaultCompare;
  handle->next = file->engine->handles;
  file->engine->handles = handle;
  return handle;
}

void FreeHandle(IndexHandle* handle) {
  Unlink(EngineOf(handle).handles, handle);
  delete handle;
}

void FreeFile(IndexFile* file) {
  Unlink(EngineOf(file).files, file);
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
bool StartEmptyFile(Engine& engine, platform::FolderNames& names, std::string_view name,
                    std::int16_t nodeSize) {
  platform::File file;
  if (platform::FileExists(names, name)) {
    file = platform::OpenForUpdate(names, name);
    if (!file.IsOpen() || !file.LockExclusive() || !file.Truncate(0)) {
      engine.fileFailure = file.Failure();
      Fail(engine, kErrCreate, kAtCreate);
      return false;
    }
  } else {
    file = platform::CreateOrReplace(names, name);
    if (!file.IsOpen()) {
      engine.fileFailure = file.Failure();
      Fail(engine, kErrCreate, kAtCreate);
      return false;
    }
  }
  std::uint8_t size[2];
  Put16(size, nodeSize);
  if (file.WriteAt(size, 2, 0) != 2) {
    Fail(engine, kErrWrite, kAtCreate);
    return false;
  }
  return true;
}

// Writes the header copy with a fresh checksum into block 0 at once.
bool WriteHeader(IndexFile* file, std::int16_t where) {
  Engine& engine = EngineOf(file);
  std::uint8_t* block = CacheGetBlock(engine.caches, file->cached, 0);
  if (block == nullptr) {
    Fail(engine, kErrRead, where);
    return false;
  }
  EncodeHeader(file->header, block);
  if (CacheReleaseBlock(engine.caches, file->cached, block, true) != Result::kOk) {
    Fail(engine, kErrWrite, where);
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
  Engine& engine = EngineOf(file);
  if (CacheNodeSize(file->cached) < kMinNodeSize) {
    Fail(engine, kErrChecksum, kAtReadHeader);
    return false;
  }
  std::uint8_t* block = CacheGetBlock(engine.caches, file->cached, 0);
  if (block == nullptr) {
    Fail(engine, kErrRead, kAtReadHeader);
    return false;
  }
  IndexHeader h = DecodeHeader(block);
  bool matches = HeaderChecksumMatches(block);
  if (CacheUnpinBlock(engine.caches, file->cached, block) != Result::kOk) {
    Fail(engine, kErrUnpin, kAtReadHeader);
    return false;
  }
  auto inFile = [&](std::int32_t b) { return b >= 0 && b <= h.lastBlock; };
  bool sane =
      h.nodeSize >= kMinNodeSize && h.nodeSize == CacheNodeSize(file->cached) && h.lastBlock >= 0 &&
      inFile(h.root) && inFile(h.firstLeaf) && inFile(h.lastLeaf) && inFile(h.freeChain) &&
      h.height >= 0 && h.height <= kMaxHeight &&
      (static_cast<std::int64_t>(h.lastBlock) + 1) * h.nodeSize == CacheFileSize(file->cached);
  if (!matches || !sane) {
    Fail(engine, kErrChecksum, kAtReadHeader);
    return false;
  }
  file->header = h;
  return true;
}

// Flush without touching BtOperation: dirty blocks, then the header when entries were added.
Result FlushFile(IndexFile* file) {
  Engine& engine = EngineOf(file);
  Result result = Result::kOk;
  if (CacheFlushFile(engine.caches, file->cached) != Result::kOk) {
    result = Fail(engine, kErrWriteBack, kAtFlush);
  }
  if (file->changed) {
    std::int16_t kind = engine.kind, where = engine.where;
    if (WriteHeader(file, kAtWriteHeader)) {
      file->changed = false;
    } else if (result != Result::kOk) {
      engine.kind = kind;  // the first failure is the one reported
      engine.where = where;
    } else {
      result = Result::kFailed;
    }
  }
  return result;
}

Result CloseHandle(Engine& engine, IndexHandle* handle) {
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  IndexFile* file = handle->file;
  Result result = FlushFile(file);
  FreeHandle(handle);
  if (--file->openCount < 1) {
    if (CacheCloseFile(engine.caches, file->cached) != Result::kOk && result == Result::kOk) {
      result = Fail(engine, kErrCloseFile, kAtClose);
    }
    FreeFile(file);
  }
  return result;
}

}  // namespace

Engine::~Engine() {
  if (cache != nullptr) (void)BtTerminate(*this);
}

void BeginOperation(Engine& engine, std::int16_t operation) {
  engine.operation = operation;
  engine.kind = engine.where = 0;
  // Emptied only when set: every step of a walk begins here, and the record holds two strings.
  if (engine.fileFailure.error != 0 || !engine.fileFailure.localPath.empty()) {
    engine.fileFailure = platform::PathFailure{};
  }
}

Result Fail(Engine& engine, std::int16_t kind, std::int16_t where) {
  engine.kind = kind;
  engine.where = where;
  return Result::kFailed;
}

Result FailRead(Engine& engine, std::int16_t where) {
  return Fail(engine, engine.readFoundFree ? kErrDamaged : kErrRead, where);
}

bool CheckHandle(Engine& engine, const IndexHandle* handle) {
  if (!HandleIsLive(engine, handle)) return Fail(engine, kErrHandleNotLive, kAtCheckHandle), false;
  if (!FileIsLive(engine, handle->file)) {
    return Fail(engine, kErrFileNotLive, kAtCheckHandle), false;
  }
  return true;
}

std::int16_t BtOperation(const Engine& engine) { return engine.operation; }
std::int16_t BtErrorKind(const Engine& engine) { return engine.kind; }
std::int16_t BtErrorWhere(const Engine& engine) { return engine.where; }
const platform::PathFailure& BtFileFailure(const Engine& engine) { return engine.fileFailure; }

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

Result BtInit(Engine& engine, std::int16_t count, std::int16_t size) {
  BeginOperation(engine, kOpInit);
  if (engine.cache != nullptr) return Fail(engine, kErrCacheState, kAtStart);
  if (count == 0) count = 5;
  if (count < 4) count = 4;
  if (size < 28) size = kDefaultNodeSize;
  engine.cache = CacheCreate(engine.caches, static_cast<std::uint16_t>(size), count);
  if (engine.cache == nullptr) return Fail(engine, kErrMemory, kAtStart);
  engine.bufferSize = size;
  engine.bufferCount = count;
  return Result::kOk;
}

Result BtTerminate(Engine& engine) {
  BeginOperation(engine, kOpTerminate);
  if (engine.cache == nullptr) return Fail(engine, kErrNotStarted, kAtStop);
  Result result = Result::kOk;
  std::int16_t kind = 0, where = 0;
  while (engine.handles != nullptr) {
    if (CloseHandle(engine, engine.handles) != Result::kOk && result == Result::kOk) {
      result = Result::kFailed;
      kind = engine.kind;
      where = engine.where;
    }
  }
  if (CacheDestroy(engine.caches, engine.cache) != Result::kOk && result == Result::kOk) {
    result = Result::kFailed;
    kind = kErrCacheState;
    where = kAtFreeCache;
  }
  engine.cache = nullptr;
  engine.bufferSize = engine.bufferCount = 0;
  engine.kind = kind;
  engine.where = where;
  return result;
}

std::int16_t BtBufferSize(Engine& engine) {
  BeginOperation(engine, kOpBufferSize);
  return engine.bufferSize;
}

IndexHandle* BtCreate(Engine& engine, platform::FolderNames& names, std::string_view name,
                      CompareFunction compare, std::int16_t nodeSize) {
  BeginOperation(engine, kOpCreate);
  if (nodeSize == 0) nodeSize = kDefaultNodeSize;
  if (nodeSize < kMinNodeSize) nodeSize = kMinNodeSize;
  if (nodeSize > engine.bufferSize) return Fail(engine, kErrNodeSize, kAtInitHeader), nullptr;
  if (engine.cache == nullptr) return Fail(engine, kErrNotStarted, kAtCreate), nullptr;
  bool madeFile = false;
  IndexFile* file = FindOrMakeFile(engine, name, &madeFile);
  if (file == nullptr) return Fail(engine, kErrMemory, kAtAllocFile), nullptr;
  IndexHandle* handle = MakeHandle(file, compare);
  if (handle == nullptr) {
    return Fail(engine, kErrMemory, kAtAllocHandle), Abandon(nullptr, file, madeFile);
  }
  // Emptying a file that other handles are using would pull it from under them.
  if (!madeFile) return Fail(engine, kErrCreate, kAtCreate), Abandon(handle, file, madeFile);
  if (!StartEmptyFile(engine, names, name, nodeSize)) return Abandon(handle, file, madeFile);
  file->cached = CacheOpenFile(engine.caches, names, name, engine.cache, FileAccess::kUpdate);
  if (file->cached == nullptr) {
    return Fail(engine, kErrOpen, kAtOpen), Abandon(handle, file, madeFile);
  }
  file->header = IndexHeader{};
  file->header.nodeSize = nodeSize;
  std::uint8_t* block = CacheNewBlock(engine.caches, file->cached, 0);
  bool written = false;
  if (block == nullptr) {
    Fail(engine, kErrNoBuffer, kAtInitHeader);
  } else {
    EncodeHeader(file->header, block);
    written = CacheReleaseBlock(engine.caches, file->cached, block, true) == Result::kOk;
    if (!written) Fail(engine, kErrWrite, kAtInitHeader);
  }
  if (!written) {
    (void)CacheCloseFile(engine.caches, file->cached);
    return Abandon(handle, file, madeFile);
  }
  ++file->openCount;
  return handle;
}

IndexHandle* BtOpen(Engine& engine, platform::FolderNames& names, std::string_view name,
                    CompareFunction compare) {
  BeginOperation(engine, kOpOpen);
  if (engine.cache == nullptr) return Fail(engine, kErrNotStarted, kAtOpen), nullptr;
  bool madeFile = false;
  IndexFile* file = FindOrMakeFile(engine, name, &madeFile);
  if (file == nullptr) return Fail(engine, kErrMemory, kAtAllocFile), nullptr;
  IndexHandle* handle = MakeHandle(file, compare);
  if (handle == nullptr) {
    return Fail(engine, kErrMemory, kAtAllocHandle), Abandon(nullptr, file, madeFile);
  }
  if (file->openCount > 0) {
    ++file->openCount;
    return handle;
  }
  engine.caches.openFailure = platform::PathFailure{};
  file->cached = CacheOpenFile(engine.caches, names, name, engine.cache, FileAccess::kRead);
  if (file->cached == nullptr) {
    engine.fileFailure = engine.caches.openFailure;
    Fail(engine, CacheStatus(engine.caches) == kCacheNodeTooLarge ? kErrNodeSize : kErrOpen,
         kAtOpen);
    return Abandon(handle, file, madeFile);
  }
  if (!ReadHeader(file)) {
    (void)CacheCloseFile(engine.caches, file->cached);
    return Abandon(handle, file, madeFile);
  }
  ++file->openCount;
  return handle;
}

Result BtFlush(Engine& engine, IndexHandle* handle) {
  BeginOperation(engine, kOpFlush);
  if (!CheckHandle(engine, handle)) return Result::kFailed;
  return FlushFile(handle->file);
}

Result BtClose(Engine& engine, IndexHandle* handle) {
  BeginOperation(engine, kOpClose);
  return CloseHandle(engine, handle);
}

// Before the first change through a read-only open, the file is taken for update. The header on
// disk must still be the one read at open; otherwise another writer changed the file meanwhile.
Result TakeForUpdate(IndexFile* file) {
  Engine& engine = EngineOf(file);
  if (CacheFileWritable(engine.caches, file->cached)) return Result::kOk;
  if (CacheMakeWritable(engine.caches, file->cached) != Result::kOk) {
    return Fail(engine, kErrOpen, kAtOpen);
  }
  IndexHeader before = file->header;
  if (!ReadHeader(file)) return Result::kFailed;
  if (!(file->header == before)) {
    file->header = before;
    return Fail(engine, kErrOpen, kAtOpen);
  }
  return Result::kOk;
}

// ---- Pinned nodes ---------------------------------------------------------------------------

bool PinnedNode::Read(IndexFile* file, std::int32_t block) {
  (void)Unpin();
  Engine& engine = EngineOf(file);
  engine.readFoundFree = false;
  if (block < 1 || block > file->header.lastBlock) return false;
  std::uint8_t* data = CacheGetBlock(engine.caches, file->cached, block);
  if (data == nullptr) return false;
  Node node(data, file->header.nodeSize);
  if (!CacheBlockChecked(data)) {
    if (!NodeIsSound(node, file->header.lastBlock)) {
      (void)CacheUnpinBlock(engine.caches, file->cached, data);
      return false;
    }
    CacheMarkChecked(data);
  }
  if (IsFreeBlock(node)) {
    engine.readFoundFree = true;
    (void)CacheUnpinBlock(engine.caches, file->cached, data);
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
  return CacheUnpinBlock(EngineOf(file_).caches, file_->cached, data) == Result::kOk;
}

bool PinnedNode::ReleaseDirty() {
  if (data_ == nullptr) return true;
  std::uint8_t* data = data_;
  data_ = nullptr;
  file_->changed = true;
  return CacheReleaseBlock(EngineOf(file_).caches, file_->cached, data, false) == Result::kOk;
}

// ---- Cursor keeping -------------------------------------------------------------------------

namespace {

template <typename Change>
void ForEachCursor(IndexFile* file, Change change) {
  for (IndexHandle* h = EngineOf(file).handles; h != nullptr; h = h->next) {
    if (h->file != file) continue;
    if (h->cursor.state == Result::kOk) change(h->cursor);
    if (h->saved.state == Result::kOk) change(h->saved);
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
