// The index engine: disk B+tree files of (key, signed value) entries read and written through
// the block cache. An Engine owns its cache, the files and handles open through it and its
// diagnostics; whoever works on index files owns one and passes it to every call. Several handles
// may share one open file, each with its own cursor. Every operation records BtOperation() and
// clears the diagnostics; a failure records BtErrorKind() and BtErrorWhere().
// Reading needs only read access and a shared lock; the first insertion through a handle takes
// the file for update under an exclusive lock.
//
// Results (result.h): kOk when done and kFailed when not, with the reason in the diagnostics
// below; search and cursor operations answer with the cursor's state (kFound, kGreater, kEnd,
// kUnpositioned).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/index/cache.h"
#include "shared/index/layout.h"
#include "shared/index/result.h"

namespace btindex {

struct IndexFile;
struct IndexHandle;

// One index engine: its block cache, the index files and handles open through it, and the
// diagnostics of its last operation. A search process, a generator run and a command of the
// operator's tool each own one; nothing of one engine reaches another. A started engine stops
// when it goes, closing its handles (BtTerminate). The fields are the engine's own: callers read
// the diagnostics through BtErrorKind and the like.
struct Engine {
  Engine() = default;
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  CacheRegistry caches;         // the cache and cached files made for this engine
  BlockCache* cache = nullptr;  // none while the engine is stopped
  std::int16_t bufferSize = 0;
  std::int16_t bufferCount = 0;
  IndexFile* files = nullptr;      // newest first
  IndexHandle* handles = nullptr;  // newest first
  std::int16_t operation = 0;
  std::int16_t kind = 0;
  std::int16_t where = 0;
  platform::PathFailure fileFailure;  // why the index file of a failed create or open did not open
  int overflowDepth = 0;              // nested overflows of the running insertion
  std::int32_t blockLimit = 0;        // the highest block the running insertion may append
  bool readFoundFree = false;         // the last failed node read met a free block
};

// ---- Diagnostics of the last operation ------------------------------------------------------

// What went wrong: the value of BtErrorKind() after a failure, 0 after an operation that did not
// fail. The numbers are part of the engine's documented diagnostics; 23 is this engine's own.
enum ErrorKind : std::int16_t {
  kErrNone = 0,
  kErrCreate = 1,           // the index file could not be created
  kErrOpen = 2,             // the index file could not be opened for block access
  kErrNotStarted = 3,       // the engine is not started
  kErrCacheState = 4,       // started already (at start), or not written back cleanly (at stop)
  kErrMemory = 5,           // out of memory
  kErrRead = 6,             // a block could not be read into the cache
  kErrNoBuffer = 7,         // no cache buffer for a new block
  kErrWrite = 8,            // a block could not be written or released dirty
  kErrUnpin = 9,            // a block could not be unpinned
  kErrWriteBack = 10,       // writing back the file's dirty blocks failed
  kErrCloseFile = 11,       // the file could not be closed in the cache
  kErrChecksum = 12,        // the header checksum does not match
  kErrNodeSize = 13,        // the node size exceeds the cache buffer size
  kErrFileNotLive = 14,     // not a live index file
  kErrHandleNotLive = 15,   // not a live handle
  kErrSlot = 16,            // the cursor's slot lies outside its block's entries
  kErrDuplicateKey = 17,    // the key exists and duplicate keys were not allowed
  kErrDuplicateEntry = 18,  // the same key with the same value exists
  kErrDamaged = 20,         // a child link leads to a free block, or the tree is otherwise damaged
  kErrNothingSaved = 22,    // no position has been saved
  kErrKeyTooLong = 23,      // the key is longer than a node of the file can hold
};

std::int16_t BtOperation(const Engine& engine);
std::int16_t BtErrorKind(const Engine& engine);
std::int16_t BtErrorWhere(const Engine& engine);
// The path and the system's reason when the last operation failed because the system would not
// create or open the index file; error 0 otherwise.
const platform::PathFailure& BtFileFailure(const Engine& engine);
// A short text for an error kind ("the header checksum does not match"), for messages.
const char* DescribeErrorKind(std::int16_t kind);

// ---- Engine and files -----------------------------------------------------------------------

// Starts the engine with a cache of `count` buffers (0 = 5, at least 4) of `size` bytes
// (below 28 = 512): kOk, or kFailed (already started: kErrCacheState; no memory: kErrMemory).
[[nodiscard]] Result BtInit(Engine& engine, std::int16_t count, std::int16_t size);
// Closes every open handle and frees the cache: kOk, or kFailed with the first failure.
Result BtTerminate(Engine& engine);
// Buffer size of the running engine, 0 when stopped.
std::int16_t BtBufferSize(Engine& engine);
// Creates (or empties) an index file with the given node size (0 = 512, at least 39) and opens it
// for update, its name looked up through `names`: the handle, or nullptr.
[[nodiscard]] IndexHandle* BtCreate(Engine& engine, platform::FolderNames& names,
                                    std::string_view name, CompareFunction compare,
                                    std::int16_t nodeSize);
// Opens an existing index file for reading, its name looked up through `names`; handles on one
// name share the file: the handle, or nullptr (kErrChecksum when the header checksum is wrong).
[[nodiscard]] IndexHandle* BtOpen(Engine& engine, platform::FolderNames& names,
                                  std::string_view name, CompareFunction compare);
// Writes back the file's dirty blocks and, when it changed, its header: kOk, or kFailed.
[[nodiscard]] Result BtFlush(Engine& engine, IndexHandle* handle);
// Flushes and frees the handle, and closes the file with its last handle: kOk, or kFailed (the
// handle is gone either way).
Result BtClose(Engine& engine, IndexHandle* handle);

// ---- Search and cursor ----------------------------------------------------------------------

// Puts the cursor on the first entry at or after (key, 0): kFound when its key equals the
// searched one, kGreater when greater (value set either way), kEnd when there is none, kFailed.
[[nodiscard]] Result BtFind(Engine& engine, IndexHandle* handle, const char* key,
                            std::int16_t length, std::int32_t* value);
// Puts the cursor on the first entry at or after (key, value): kFound when it is exactly that
// entry, kGreater otherwise (value becomes the entry's), kEnd when there is none, kFailed.
[[nodiscard]] Result BtFindEntry(Engine& engine, IndexHandle* handle, const char* key,
                                 std::int16_t length, std::int32_t* value);
// Moves to the next entry (the first one for a new handle): kOk with its value, kEnd at the end,
// or kFailed.
[[nodiscard]] Result BtNext(Engine& engine, IndexHandle* handle, std::int32_t* value);
// Length of the key under the cursor: kOk, or the cursor state (kUnpositioned, kEnd), or kFailed.
[[nodiscard]] Result BtKeyLength(Engine& engine, IndexHandle* handle, std::int16_t* length);
// Copies up to `capacity` key bytes, with a zero byte after a shorter key: as BtKeyLength.
[[nodiscard]] Result BtGetKey(Engine& engine, IndexHandle* handle, char* buffer,
                              std::int16_t capacity);
// BtKeyLength and BtGetKey in one read of the entry (recorded as BtGetKey): the key's length,
// and up to `capacity` of its bytes with a zero byte after a shorter key: as BtKeyLength.
[[nodiscard]] Result BtReadKey(Engine& engine, IndexHandle* handle, char* buffer,
                               std::int16_t capacity, std::int16_t* length);
// The entries from the cursor to the end of its leaf (the cursor's own included) and the leaf's
// last key, copied as BtReadKey copies (recorded as BtGetKey): as BtKeyLength. A walk that only
// counts entries learns from it whether it may pass the rest of the leaf at once.
[[nodiscard]] Result BtLeafRest(Engine& engine, IndexHandle* handle, std::int16_t* count,
                                char* buffer, std::int16_t capacity, std::int16_t* length);
// Moves the cursor past the rest of its leaf, onto the next leaf's first entry (recorded as
// BtNext): kOk with its value, kEnd when the leaf was the last one, kUnpositioned or kFailed.
[[nodiscard]] Result BtNextLeaf(Engine& engine, IndexHandle* handle, std::int32_t* value);
// Copies the values of the entries from the cursor on while their key equals `key`, at most
// `capacity` of them and none past the end of the cursor's leaf, then moves the cursor onto the
// entry after the last one copied, as steps would (recorded as BtNext): kOk with the number
// copied, the value under the cursor and whether its key still equals `key`; kEnd when the copy
// reached the end of the index; kUnpositioned, or kFailed. A join reads a key's files a leaf at
// a time.
[[nodiscard]] Result BtReadRun(Engine& engine, IndexHandle* handle, const char* key,
                               std::int16_t length, std::int32_t* values, int capacity, int* count,
                               std::int32_t* value, bool* sameKey);
// Remembers the cursor: kOk, or kFailed when the handle is not live.
[[nodiscard]] Result BtSavePosition(Engine& engine, IndexHandle* handle);
// Returns to the saved cursor: kOk with the entry's value, the saved state when it is not on an
// entry, or kFailed (nothing saved: kErrNothingSaved).
[[nodiscard]] Result BtRestorePosition(Engine& engine, IndexHandle* handle, std::int32_t* value);

// ---- Insertion ------------------------------------------------------------------------------

// Adds the entry: kOk, or kFailed (same entry again: kErrDuplicateEntry; same key without
// duplicates: kErrDuplicateKey; a key that no node of the file can hold: kErrKeyTooLong).
[[nodiscard]] Result BtInsert(Engine& engine, IndexHandle* handle, const char* key,
                              std::int16_t length, std::int32_t value, bool allowDuplicates);

}  // namespace btindex
