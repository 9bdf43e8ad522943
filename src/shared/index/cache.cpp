// Block cache: a doubly linked list of buffers from least to most recently used, linear lookups
// from the most recently used end, lazy write-back of dirty buffers.
#include "shared/index/cache.h"

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/platform.h"

namespace btindex {

// One buffer's bookkeeping. The records of one CacheAddBuffers call sit side by side in one
// array, so that the linear lookup walks a few kilobytes of compact memory rather than touching
// one page per buffer; each data block carries a pointer back to its record just before the
// bytes callers see.
struct CacheBuffer {
  CacheBuffer* next = nullptr;      // towards the most recently used end
  CacheBuffer* previous = nullptr;  // towards the least recently used end
  CachedFile* file = nullptr;       // nullptr: the buffer holds no block
  std::int32_t block = -1;
  std::int16_t pinCount = 0;
  std::int16_t transferSize = 0;
  bool dirty = false;
  bool checked = false;
  std::uint8_t* data = nullptr;
};

// Bytes in front of each data block that hold its record's address, keeping the data aligned.
constexpr std::size_t kBackLink = 16;
static_assert(kBackLink >= sizeof(CacheBuffer*));

// At most this many CacheAddBuffers calls add to one cache (the engine makes one).
constexpr int kMaxRecordArrays = 16;

struct BlockCache {
  std::uint16_t bufferSize = 0;
  CacheBuffer* records[kMaxRecordArrays] = {};
  int recordArrays = 0;
  CacheBuffer* head = nullptr;  // least recently used
  CacheBuffer* tail = nullptr;  // most recently used
  BlockCache* nextLive = nullptr;
};

struct CachedFile {
  platform::File file;
  BlockCache* cache = nullptr;
  std::int16_t nodeSize = 0;
  bool writable = false;
  std::string path;
  CachedFile* nextLive = nullptr;
};

namespace {

std::int16_t gStatus = kCacheOk;
BlockCache* gLiveCaches = nullptr;
CachedFile* gLiveFiles = nullptr;

std::uint8_t* DataOf(CacheBuffer* buffer) { return buffer->data; }
CacheBuffer* BufferOf(const std::uint8_t* data) {
  CacheBuffer* buffer = nullptr;
  std::memcpy(&buffer, data - kBackLink, sizeof buffer);
  return buffer;
}

bool CacheIsLive(const BlockCache* cache) {
  for (BlockCache* c = gLiveCaches; c != nullptr; c = c->nextLive) {
    if (c == cache) return true;
  }
  return false;
}

bool FileIsLive(const CachedFile* file) {
  for (CachedFile* f = gLiveFiles; f != nullptr; f = f->nextLive) {
    if (f == file) return true;
  }
  return false;
}

// Checks the file record and its cache; sets status 8 or 1 when either is not live.
bool CheckFile(const CachedFile* file) {
  if (!FileIsLive(file)) {
    gStatus = kCacheFileNotLive;
    return false;
  }
  if (!CacheIsLive(file->cache)) {
    gStatus = kCacheNotLive;
    return false;
  }
  return true;
}

// Reads or writes exactly one block at byte offset block x transfer size, which must fit in a
// signed 32-bit number as the file format requires.
bool Transfer(CachedFile* file, std::int32_t block, int size, std::uint8_t* data, bool write) {
  std::int64_t offset = static_cast<std::int64_t>(block) * size;
  if (block < 0 || offset > std::numeric_limits<std::int32_t>::max()) return false;
  long done = write ? file->file.WriteAt(data, static_cast<std::size_t>(size),
                                         static_cast<std::uint64_t>(offset))
                    : file->file.ReadAt(data, static_cast<std::size_t>(size),
                                        static_cast<std::uint64_t>(offset));
  return done == size;
}

bool WriteBack(CacheBuffer* buffer) {
  return Transfer(buffer->file, buffer->block, buffer->transferSize, DataOf(buffer), true);
}

void Unlink(BlockCache* cache, CacheBuffer* buffer) {
  (buffer->previous ? buffer->previous->next : cache->head) = buffer->next;
  (buffer->next ? buffer->next->previous : cache->tail) = buffer->previous;
  buffer->next = buffer->previous = nullptr;
}

void MoveToTail(BlockCache* cache, CacheBuffer* buffer) {
  if (cache->tail == buffer) return;
  Unlink(cache, buffer);
  buffer->previous = cache->tail;
  (cache->tail ? cache->tail->next : cache->head) = buffer;
  cache->tail = buffer;
}

void Empty(CacheBuffer* buffer) {
  buffer->file = nullptr;
  buffer->block = -1;
  buffer->dirty = false;
  buffer->checked = false;
}

// The least recently used unpinned buffer, written back first when dirty; a buffer whose write
// fails keeps its block and the walk moves on. nullptr (status 3) when none can be reused.
CacheBuffer* ChooseVictim(BlockCache* cache) {
  for (CacheBuffer* b = cache->head; b != nullptr; b = b->next) {
    if (b->pinCount > 0) continue;
    if (b->dirty && !WriteBack(b)) {
      gStatus = kCacheTransferFailed;
      continue;
    }
    Empty(b);
    return b;
  }
  gStatus = kCacheAllPinned;
  return nullptr;
}

template <typename T>
void DropLive(T*& list, T* item) {
  for (T** link = &list; *link != nullptr; link = &(*link)->nextLive) {
    if (*link == item) {
      *link = item->nextLive;
      return;
    }
  }
}

void FreeData(CacheBuffer* buffer) {
  ::operator delete(buffer->data - kBackLink);
  buffer->data = nullptr;
}

// Gives the record a zeroed data block; false when memory runs out.
bool MakeData(CacheBuffer* buffer, std::uint16_t size) {
  auto* memory = static_cast<std::uint8_t*>(::operator new(kBackLink + size, std::nothrow));
  if (memory == nullptr) return false;
  std::memcpy(memory, &buffer, sizeof buffer);
  buffer->data = memory + kBackLink;
  std::memset(buffer->data, 0, size);
  return true;
}

// Frees every buffer still in the list, then the record arrays.
void FreeAll(BlockCache* cache) {
  while (cache->head != nullptr) {
    CacheBuffer* b = cache->head;
    Unlink(cache, b);
    FreeData(b);
  }
  for (int i = 0; i < cache->recordArrays; ++i) delete[] cache->records[i];
  cache->recordArrays = 0;
}

}  // namespace

std::int16_t CacheStatus() { return gStatus; }

BlockCache* CacheCreate(std::uint16_t bufferSize, int count) {
  auto* cache = new (std::nothrow) BlockCache;
  if (cache == nullptr) {
    gStatus = kCacheNoMemory;
    return nullptr;
  }
  cache->bufferSize = bufferSize;
  cache->nextLive = gLiveCaches;
  gLiveCaches = cache;
  if (CacheAddBuffers(cache, count) < count) {
    FreeAll(cache);
    DropLive(gLiveCaches, cache);
    delete cache;
    gStatus = kCacheNoMemory;
    return nullptr;
  }
  gStatus = kCacheOk;
  return cache;
}

int CacheAddBuffers(BlockCache* cache, int count) {
  if (!CacheIsLive(cache)) {
    gStatus = kCacheNotLive;
    return 0;
  }
  gStatus = kCacheOk;
  if (count <= 0) return 0;
  CacheBuffer* records = cache->recordArrays < kMaxRecordArrays
                             ? new (std::nothrow) CacheBuffer[static_cast<std::size_t>(count)]
                             : nullptr;
  if (records == nullptr) {
    gStatus = kCacheNoMemory;
    return 0;
  }
  cache->records[cache->recordArrays++] = records;
  int added = 0;
  for (; added < count; ++added) {
    CacheBuffer* b = &records[added];
    if (!MakeData(b, cache->bufferSize)) {
      gStatus = kCacheNoMemory;
      break;
    }
    b->next = cache->head;
    (cache->head ? cache->head->previous : cache->tail) = b;
    cache->head = b;
  }
  return added;
}

int CacheRemoveBuffers(BlockCache* cache, int count) {
  if (!CacheIsLive(cache)) {
    gStatus = kCacheNotLive;
    return 0;
  }
  gStatus = kCacheOk;
  int freed = 0;
  while (freed < count) {
    CacheBuffer* victim = ChooseVictim(cache);
    if (victim == nullptr) break;
    Unlink(cache, victim);
    FreeData(victim);  // its record stays in its array until the cache goes
    ++freed;
  }
  return freed;
}

int CacheDestroy(BlockCache* cache) {
  if (!CacheIsLive(cache)) {
    gStatus = kCacheNotLive;
    return -1;
  }
  gStatus = kCacheOk;
  int result = 1;
  for (CacheBuffer* b = cache->head; b != nullptr; b = b->next) {
    if (b->dirty && b->file != nullptr && !WriteBack(b)) {
      gStatus = kCacheTransferFailed;
      result = -1;
    }
  }
  FreeAll(cache);
  DropLive(gLiveCaches, cache);
  delete cache;
  return result;
}

CachedFile* CacheOpenFile(std::string_view localPath, BlockCache* cache, FileAccess access) {
  if (!CacheIsLive(cache)) {
    gStatus = kCacheNotLive;
    return nullptr;
  }
  auto* file = new (std::nothrow) CachedFile;
  if (file == nullptr) {
    gStatus = kCacheNoMemory;
    return nullptr;
  }
  file->cache = cache;
  file->path.assign(localPath);
  file->writable = access == FileAccess::kUpdate;
  file->file =
      file->writable ? platform::OpenForUpdate(localPath) : platform::OpenForRead(localPath);
  bool locked = file->file.IsOpen() &&
                (file->writable ? file->file.LockExclusive() : file->file.LockShared());
  std::uint8_t size[2];
  if (!locked || !Transfer(file, 0, 2, size, false)) {
    delete file;
    gStatus = kCacheTransferFailed;
    return nullptr;
  }
  file->nodeSize = static_cast<std::int16_t>(size[0] | (size[1] << 8));
  if (file->nodeSize > static_cast<int>(cache->bufferSize)) {
    delete file;
    gStatus = kCacheNodeTooLarge;
    return nullptr;
  }
  file->nextLive = gLiveFiles;
  gLiveFiles = file;
  gStatus = kCacheOk;
  return file;
}

int CacheMakeWritable(CachedFile* file) {
  if (!CheckFile(file)) return -1;
  if (file->writable) {
    gStatus = kCacheOk;
    return 1;
  }
  platform::File update = platform::OpenForUpdate(file->path);
  if (!update.IsOpen()) {
    gStatus = kCacheTransferFailed;
    return -1;
  }
  // Our own shared lock would stand in the way of the exclusive one, so the read descriptor
  // goes first; if the exclusive lock is refused we keep reading under a shared one.
  file->file = std::move(update);
  if (!file->file.LockExclusive()) {
    (void)file->file.LockShared();
    gStatus = kCacheTransferFailed;
    return -1;
  }
  file->writable = true;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file == file && b->pinCount == 0 && !b->dirty) Empty(b);
  }
  gStatus = kCacheOk;
  return 1;
}

bool CacheFileWritable(const CachedFile* file) { return FileIsLive(file) && file->writable; }

std::int16_t CacheNodeSize(const CachedFile* file) { return file->nodeSize; }

std::int64_t CacheFileSize(const CachedFile* file) { return file->file.Size(); }

int CacheFlushFile(CachedFile* file) {
  if (!CheckFile(file)) return -1;
  gStatus = kCacheOk;
  int result = 1;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file != file || !b->dirty) continue;
    if (WriteBack(b)) {
      b->dirty = false;
    } else {
      gStatus = kCacheTransferFailed;
      result = -1;
    }
  }
  return result;
}

int CacheCloseFile(CachedFile* file) {
  if (!CheckFile(file)) return -1;
  int result = CacheFlushFile(file);
  std::int16_t status = gStatus;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file != file) continue;
    if (b->pinCount > 0) {
      // Nobody may use the block once its file is gone; the buffer is given back to the pool.
      status = kCachePinnedAtClose;
      result = -1;
      b->pinCount = 0;
    }
    Empty(b);
  }
  DropLive(gLiveFiles, file);
  delete file;
  gStatus = status;
  return result;
}

std::uint8_t* CacheGetBlock(CachedFile* file, std::int32_t block) {
  if (!CheckFile(file)) return nullptr;
  BlockCache* cache = file->cache;
  CacheBuffer* found = nullptr;
  for (CacheBuffer* b = cache->tail; b != nullptr; b = b->previous) {
    if (b->block == block && b->file == file) {
      found = b;
      break;
    }
  }
  if (found == nullptr) {
    found = ChooseVictim(cache);
    if (found == nullptr) return nullptr;
    if (!Transfer(file, block, file->nodeSize, DataOf(found), false)) {
      gStatus = kCacheTransferFailed;
      return nullptr;
    }
    found->file = file;
    found->block = block;
    found->transferSize = file->nodeSize;
    found->dirty = false;
    found->checked = false;
  }
  ++found->pinCount;
  MoveToTail(cache, found);
  gStatus = kCacheOk;
  return DataOf(found);
}

std::uint8_t* CacheNewBlock(CachedFile* file, std::int32_t block) {
  if (!CheckFile(file)) return nullptr;
  CacheBuffer* b = ChooseVictim(file->cache);
  if (b == nullptr) return nullptr;
  ++b->pinCount;
  b->file = file;
  b->block = block;
  b->transferSize = file->nodeSize;
  b->dirty = false;
  b->checked = true;  // zeros, laid out by the caller
  std::memset(DataOf(b), 0, file->cache->bufferSize);
  MoveToTail(file->cache, b);
  gStatus = kCacheOk;
  return DataOf(b);
}

int CacheReleaseBlock(CachedFile* file, std::uint8_t* data, bool writeNow) {
  if (!CheckFile(file)) return -1;
  CacheBuffer* b = BufferOf(data);
  if (b->pinCount > 0) --b->pinCount;
  if (writeNow) {
    if (!WriteBack(b)) {
      gStatus = kCacheTransferFailed;
      return -1;
    }
    b->dirty = false;
  } else {
    b->dirty = true;
  }
  MoveToTail(file->cache, b);
  gStatus = kCacheOk;
  return 1;
}

int CacheUnpinBlock(CachedFile* file, std::uint8_t* data) {
  if (!CheckFile(file)) return -1;
  CacheBuffer* b = BufferOf(data);
  if (b->pinCount > 0) --b->pinCount;
  MoveToTail(file->cache, b);
  gStatus = kCacheOk;
  return 1;
}

bool CacheBlockChecked(const std::uint8_t* data) { return BufferOf(data)->checked; }
void CacheMarkChecked(std::uint8_t* data) { BufferOf(data)->checked = true; }

}  // namespace btindex
