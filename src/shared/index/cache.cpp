// Block cache: a doubly linked list of buffers from least to most recently used, a hash table
// of the buffers that hold blocks for lookups, lazy write-back of dirty buffers.
#include "shared/index/cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/address_sanitizer.h"
#include "platform/platform.h"

#if defined(LISTORA_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace btindex {

// One buffer's bookkeeping. The records of the buffers added at once sit side by side in one
// array, and their data blocks in one zeroed allocation, so that a large cache costs memory only
// for the blocks it has held; each data block carries a pointer back to its record just before
// the bytes callers see, written when the buffer takes a block.
struct CacheBuffer {
  CacheBuffer* next = nullptr;      // towards the most recently used end
  CacheBuffer* previous = nullptr;  // towards the least recently used end
  CacheBuffer* hashNext = nullptr;  // the next buffer in the same hash bucket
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

// Under AddressSanitizer each buffer's slot ends in poisoned bytes, and so does whatever room the
// block it holds leaves in it (a file's nodes may be smaller than the buffers), so that a read or
// write past the end of a block is reported like one past the end of an allocation, instead of
// running unseen into the next block of the same allocation; elsewhere slots lie side by side.
#if defined(LISTORA_ASAN)
constexpr std::size_t kGuard = 32;
#else
constexpr std::size_t kGuard = 0;
#endif

// At most this many arrays of buffers make up one cache: the ones it grows by, doubling from
// kFirstBuffers to the engine's largest cache, and those CacheAddBuffers adds.
constexpr int kMaxRecordArrays = 24;
constexpr int kFirstBuffers = 32;

// One array of buffers, added at once.
struct BufferArray {
  CacheBuffer* records = nullptr;
  void* memory = nullptr;  // the data blocks, each behind its back link
};

struct BlockCache {
  std::uint16_t bufferSize = 0;
  BufferArray arrays[kMaxRecordArrays] = {};
  int arrayCount = 0;
  int buffers = 0;  // buffers in the list
  // The buffers the cache may have: those not yet in the list are added as blocks come, so that
  // a process that reads a few blocks sets up a few buffers.
  int limit = 0;
  CacheBuffer* head = nullptr;  // least recently used
  CacheBuffer* tail = nullptr;  // most recently used
  // Buffers that hold a block, by (file, block); the bucket count is a power of two, at least
  // twice the buffer count, so that chains stay short.
  CacheBuffer** buckets = nullptr;
  std::size_t bucketMask = 0;
  CacheRegistry* registry = nullptr;  // whose live list holds it, and whose status it sets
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

std::uint8_t* DataOf(CacheBuffer* buffer) { return buffer->data; }
CacheBuffer* BufferOf(const std::uint8_t* data) {
  CacheBuffer* buffer = nullptr;
  std::memcpy(&buffer, data - kBackLink, sizeof buffer);
  return buffer;
}

bool CacheIsLive(const CacheRegistry& registry, const BlockCache* cache) {
  for (BlockCache* c = registry.liveCaches; c != nullptr; c = c->nextLive) {
    if (c == cache) return true;
  }
  return false;
}

bool FileIsLive(const CacheRegistry& registry, const CachedFile* file) {
  for (CachedFile* f = registry.liveFiles; f != nullptr; f = f->nextLive) {
    if (f == file) return true;
  }
  return false;
}

// Checks the file record and its cache; sets status 8 or 1 when either is not live.
bool CheckFile(CacheRegistry& registry, const CachedFile* file) {
  if (!FileIsLive(registry, file)) {
    registry.status = kCacheFileNotLive;
    return false;
  }
  if (!CacheIsLive(registry, file->cache)) {
    registry.status = kCacheNotLive;
    return false;
  }
  return true;
}

// ---- Hash table of held blocks --------------------------------------------------------------

CacheBuffer*& Bucket(BlockCache* cache, const CachedFile* file, std::int32_t block) {
  // Consecutive blocks of one file land in consecutive buckets.
  std::size_t hash = (reinterpret_cast<std::uintptr_t>(file) >> 4) * 0x9E3779B1U +
                     static_cast<std::uint32_t>(block);
  return cache->buckets[hash & cache->bucketMask];
}

CacheBuffer* Find(BlockCache* cache, const CachedFile* file, std::int32_t block) {
  for (CacheBuffer* b = Bucket(cache, file, block); b != nullptr; b = b->hashNext) {
    if (b->block == block && b->file == file) return b;
  }
  return nullptr;
}

void HashRemove(BlockCache* cache, CacheBuffer* buffer) {
  for (CacheBuffer** link = &Bucket(cache, buffer->file, buffer->block); *link != nullptr;
       link = &(*link)->hashNext) {
    if (*link == buffer) {
      *link = buffer->hashNext;
      buffer->hashNext = nullptr;
      return;
    }
  }
}

// Gives the buffer its block and enters it in the hash table, ahead of any buffer that still
// holds the same block (a new block the caller claimed was not cached), as the most recent one.
void Assign(BlockCache* cache, CacheBuffer* buffer, CachedFile* file, std::int32_t block) {
  buffer->file = file;
  buffer->block = block;
  buffer->transferSize = file->nodeSize;
  std::memcpy(buffer->data - kBackLink, &buffer, sizeof buffer);
  CacheBuffer*& bucket = Bucket(cache, file, block);
  buffer->hashNext = bucket;
  bucket = buffer;
}

// Makes room for `buffers` buffers in the hash table: false when memory runs out.
bool SizeBuckets(BlockCache* cache, int buffers) {
  std::size_t wanted = 16;
  while (wanted < 2 * static_cast<std::size_t>(buffers)) wanted *= 2;
  if (wanted <= cache->bucketMask + 1 && cache->buckets != nullptr) return true;
  auto* buckets = new (std::nothrow) CacheBuffer*[wanted]();
  if (buckets == nullptr) return false;
  delete[] cache->buckets;
  cache->buckets = buckets;
  cache->bucketMask = wanted - 1;
  for (CacheBuffer* b = cache->head; b != nullptr; b = b->next) {
    if (b->file == nullptr) continue;
    CacheBuffer*& bucket = Bucket(cache, b->file, b->block);
    b->hashNext = bucket;
    bucket = b;
  }
  return true;
}

// ---- Transfers and the list -----------------------------------------------------------------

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

void Empty(BlockCache* cache, CacheBuffer* buffer) {
  if (buffer->file != nullptr) HashRemove(cache, buffer);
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
      cache->registry->status = kCacheTransferFailed;
      continue;
    }
    Empty(cache, b);
    return b;
  }
  cache->registry->status = kCacheAllPinned;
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

// Bytes from one data block to the next in an array: back link, data and guard, kept aligned.
std::size_t Stride(std::uint16_t bufferSize) {
  return kBackLink +
         (static_cast<std::size_t>(bufferSize) + kBackLink - 1) / kBackLink * kBackLink + kGuard;
}

// Leaves the first `blockBytes` bytes of the buffer's data open and poisons the rest of its slot
// and the unused tail of its back link, under AddressSanitizer; does nothing elsewhere.
void FitGuard([[maybe_unused]] const BlockCache* cache, [[maybe_unused]] CacheBuffer* buffer,
              [[maybe_unused]] std::size_t blockBytes) {
#if defined(LISTORA_ASAN)
  std::uint8_t* slot = buffer->data - kBackLink;
  const std::size_t stride = Stride(cache->bufferSize);
  ASAN_UNPOISON_MEMORY_REGION(buffer->data, blockBytes);
  ASAN_POISON_MEMORY_REGION(slot + sizeof(CacheBuffer*), kBackLink - sizeof(CacheBuffer*));
  ASAN_POISON_MEMORY_REGION(buffer->data + blockBytes, stride - kBackLink - blockBytes);
#endif
}

// Frees every buffer, the record arrays with their data blocks, and the hash table.
void FreeAll(BlockCache* cache) {
  cache->head = cache->tail = nullptr;
  cache->buffers = 0;
  for (int i = 0; i < cache->arrayCount; ++i) {
    delete[] cache->arrays[i].records;
    std::free(cache->arrays[i].memory);
  }
  cache->arrayCount = 0;
  delete[] cache->buckets;
  cache->buckets = nullptr;
}

// Puts `count` clean, empty buffers at the least recently used end of the list: `count`, or 0
// (status 2) when there is no memory or no array left for them.
int AddArray(BlockCache* cache, int count) {
  if (cache->arrayCount == kMaxRecordArrays || !SizeBuckets(cache, cache->buffers + count)) {
    cache->registry->status = kCacheNoMemory;
    return 0;
  }
  auto n = static_cast<std::size_t>(count);
  std::size_t stride = Stride(cache->bufferSize);
  // calloc hands out zeroed pages that cost nothing until a block is read into them.
  BufferArray array{new (std::nothrow) CacheBuffer[n], std::calloc(n, stride)};
  if (array.records == nullptr || array.memory == nullptr) {
    delete[] array.records;
    std::free(array.memory);
    cache->registry->status = kCacheNoMemory;
    return 0;
  }
  cache->arrays[cache->arrayCount++] = array;
  auto* memory = static_cast<std::uint8_t*>(array.memory);
  for (std::size_t i = 0; i < n; ++i) {
    CacheBuffer* b = &array.records[i];
    b->data = memory + i * stride + kBackLink;
    FitGuard(cache, b, 0);
    b->next = cache->head;
    (cache->head ? cache->head->previous : cache->tail) = b;
    cache->head = b;
  }
  cache->buffers += count;
  return count;
}

// Grows a cache that may still grow when its least recently used buffer holds a block (or is
// pinned): by as many buffers as it has, up to its limit. A cache that cannot grow stops trying.
void GrowIfFull(BlockCache* cache) {
  if (cache->buffers >= cache->limit) return;
  const CacheBuffer* head = cache->head;
  if (head != nullptr && head->file == nullptr && head->pinCount == 0) return;
  const int wanted =
      std::min(std::max(cache->buffers, kFirstBuffers), cache->limit - cache->buffers);
  if (AddArray(cache, wanted) == 0) cache->limit = cache->buffers;
  cache->registry->status = kCacheOk;
}

// A buffer for a block that is not cached: a new one while the cache may grow, else the least
// recently used (see ChooseVictim).
CacheBuffer* TakeBuffer(BlockCache* cache) {
  GrowIfFull(cache);
  return ChooseVictim(cache);
}

}  // namespace

std::int16_t CacheStatus(const CacheRegistry& registry) { return registry.status; }

BlockCache* CacheCreate(CacheRegistry& registry, std::uint16_t bufferSize, int count) {
  auto* cache = new (std::nothrow) BlockCache;
  if (cache == nullptr) {
    registry.status = kCacheNoMemory;
    return nullptr;
  }
  cache->bufferSize = bufferSize;
  cache->registry = &registry;
  cache->nextLive = registry.liveCaches;
  registry.liveCaches = cache;
  const int first = std::min(count, kFirstBuffers);
  if (first > 0 && AddArray(cache, first) < first) {
    FreeAll(cache);
    DropLive(registry.liveCaches, cache);
    delete cache;
    registry.status = kCacheNoMemory;
    return nullptr;
  }
  cache->limit = count;
  registry.status = kCacheOk;
  return cache;
}

int CacheAddBuffers(CacheRegistry& registry, BlockCache* cache, int count) {
  if (!CacheIsLive(registry, cache)) {
    registry.status = kCacheNotLive;
    return 0;
  }
  registry.status = kCacheOk;
  if (count <= 0) return 0;
  const int added = AddArray(cache, count);
  cache->limit += added;
  return added;
}

int CacheRemoveBuffers(CacheRegistry& registry, BlockCache* cache, int count) {
  if (!CacheIsLive(registry, cache)) {
    registry.status = kCacheNotLive;
    return 0;
  }
  registry.status = kCacheOk;
  // Buffers not yet set up go first.
  const int unused = std::clamp(cache->limit - cache->buffers, 0, std::max(count, 0));
  cache->limit -= unused;
  int freed = unused;
  while (freed < count) {
    CacheBuffer* victim = ChooseVictim(cache);
    if (victim == nullptr) break;
    // Out of the list for good; its record and data block go with their array when the cache
    // goes.
    Unlink(cache, victim);
    --cache->buffers;
    --cache->limit;
    ++freed;
  }
  return freed;
}

Result CacheDestroy(CacheRegistry& registry, BlockCache* cache) {
  if (!CacheIsLive(registry, cache)) {
    registry.status = kCacheNotLive;
    return Result::kFailed;
  }
  registry.status = kCacheOk;
  Result result = Result::kOk;
  for (CacheBuffer* b = cache->head; b != nullptr; b = b->next) {
    if (b->dirty && b->file != nullptr && !WriteBack(b)) {
      registry.status = kCacheTransferFailed;
      result = Result::kFailed;
    }
  }
  FreeAll(cache);
  DropLive(registry.liveCaches, cache);
  delete cache;
  return result;
}

CachedFile* CacheOpenFile(CacheRegistry& registry, platform::FolderNames& names,
                          std::string_view localPath, BlockCache* cache, FileAccess access) {
  if (!CacheIsLive(registry, cache)) {
    registry.status = kCacheNotLive;
    return nullptr;
  }
  auto* file = new (std::nothrow) CachedFile;
  if (file == nullptr) {
    registry.status = kCacheNoMemory;
    return nullptr;
  }
  file->cache = cache;
  file->path.assign(localPath);
  file->writable = access == FileAccess::kUpdate;
  file->file = file->writable ? platform::OpenForUpdate(names, localPath)
                              : platform::OpenForRead(names, localPath);
  if (!file->file.IsOpen()) registry.openFailure = file->file.Failure();
  bool locked = file->file.IsOpen() &&
                (file->writable ? file->file.LockExclusive() : file->file.LockShared());
  std::uint8_t size[2];
  if (!locked || !Transfer(file, 0, 2, size, false)) {
    delete file;
    registry.status = kCacheTransferFailed;
    return nullptr;
  }
  file->nodeSize = static_cast<std::int16_t>(size[0] | (size[1] << 8));
  if (file->nodeSize > static_cast<int>(cache->bufferSize)) {
    delete file;
    registry.status = kCacheNodeTooLarge;
    return nullptr;
  }
  file->nextLive = registry.liveFiles;
  registry.liveFiles = file;
  registry.status = kCacheOk;
  return file;
}

Result CacheMakeWritable(CacheRegistry& registry, CachedFile* file) {
  if (!CheckFile(registry, file)) return Result::kFailed;
  if (file->writable) {
    registry.status = kCacheOk;
    return Result::kOk;
  }
  // The file is looked up afresh: whoever opened it may have moved on.
  platform::FolderNames names;
  platform::File update = platform::OpenForUpdate(names, file->path);
  if (!update.IsOpen()) {
    registry.status = kCacheTransferFailed;
    return Result::kFailed;
  }
  // Our own shared lock would stand in the way of the exclusive one, so the read descriptor
  // goes first; if the exclusive lock is refused we keep reading under a shared one.
  file->file = std::move(update);
  if (!file->file.LockExclusive()) {
    (void)file->file.LockShared();
    registry.status = kCacheTransferFailed;
    return Result::kFailed;
  }
  file->writable = true;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file == file && b->pinCount == 0 && !b->dirty) Empty(file->cache, b);
  }
  registry.status = kCacheOk;
  return Result::kOk;
}

bool CacheFileWritable(const CacheRegistry& registry, const CachedFile* file) {
  return FileIsLive(registry, file) && file->writable;
}

std::int16_t CacheNodeSize(const CachedFile* file) { return file->nodeSize; }

std::int64_t CacheFileSize(const CachedFile* file) { return file->file.Size(); }

Result CacheFlushFile(CacheRegistry& registry, CachedFile* file) {
  if (!CheckFile(registry, file)) return Result::kFailed;
  registry.status = kCacheOk;
  Result result = Result::kOk;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file != file || !b->dirty) continue;
    if (WriteBack(b)) {
      b->dirty = false;
    } else {
      registry.status = kCacheTransferFailed;
      result = Result::kFailed;
    }
  }
  return result;
}

Result CacheCloseFile(CacheRegistry& registry, CachedFile* file) {
  if (!CheckFile(registry, file)) return Result::kFailed;
  Result result = CacheFlushFile(registry, file);
  std::int16_t status = registry.status;
  for (CacheBuffer* b = file->cache->head; b != nullptr; b = b->next) {
    if (b->file != file) continue;
    if (b->pinCount > 0) {
      // Nobody may use the block once its file is gone; the buffer is given back to the pool.
      status = kCachePinnedAtClose;
      result = Result::kFailed;
      b->pinCount = 0;
    }
    Empty(file->cache, b);
  }
  DropLive(registry.liveFiles, file);
  delete file;
  registry.status = status;
  return result;
}

std::uint8_t* CacheGetBlock(CacheRegistry& registry, CachedFile* file, std::int32_t block) {
  if (!CheckFile(registry, file)) return nullptr;
  BlockCache* cache = file->cache;
  CacheBuffer* found = Find(cache, file, block);
  if (found == nullptr) {
    found = TakeBuffer(cache);
    if (found == nullptr) return nullptr;
    FitGuard(cache, found, static_cast<std::size_t>(file->nodeSize));
    if (!Transfer(file, block, file->nodeSize, DataOf(found), false)) {
      registry.status = kCacheTransferFailed;
      return nullptr;
    }
    Assign(cache, found, file, block);
  }
  ++found->pinCount;
  MoveToTail(cache, found);
  registry.status = kCacheOk;
  return DataOf(found);
}

std::uint8_t* CacheNewBlock(CacheRegistry& registry, CachedFile* file, std::int32_t block) {
  if (!CheckFile(registry, file)) return nullptr;
  CacheBuffer* b = TakeBuffer(file->cache);
  if (b == nullptr) return nullptr;
  ++b->pinCount;
  Assign(file->cache, b, file, block);
  b->checked = true;  // zeros, laid out by the caller
  FitGuard(file->cache, b, static_cast<std::size_t>(file->nodeSize));
  std::memset(DataOf(b), 0, static_cast<std::size_t>(file->nodeSize));
  MoveToTail(file->cache, b);
  registry.status = kCacheOk;
  return DataOf(b);
}

Result CacheReleaseBlock(CacheRegistry& registry, CachedFile* file, std::uint8_t* data,
                         bool writeNow) {
  if (!CheckFile(registry, file)) return Result::kFailed;
  CacheBuffer* b = BufferOf(data);
  if (b->pinCount > 0) --b->pinCount;
  if (writeNow) {
    if (!WriteBack(b)) {
      registry.status = kCacheTransferFailed;
      return Result::kFailed;
    }
    b->dirty = false;
  } else {
    b->dirty = true;
  }
  MoveToTail(file->cache, b);
  registry.status = kCacheOk;
  return Result::kOk;
}

Result CacheUnpinBlock(CacheRegistry& registry, CachedFile* file, std::uint8_t* data) {
  if (!CheckFile(registry, file)) return Result::kFailed;
  CacheBuffer* b = BufferOf(data);
  if (b->pinCount > 0) --b->pinCount;
  MoveToTail(file->cache, b);
  registry.status = kCacheOk;
  return Result::kOk;
}

bool CacheBlockChecked(const std::uint8_t* data) { return BufferOf(data)->checked; }
void CacheMarkChecked(std::uint8_t* data) { BufferOf(data)->checked = true; }

}  // namespace btindex
