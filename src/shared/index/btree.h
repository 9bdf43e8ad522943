// The index engine: disk B+tree files of (key, signed value) entries read and written through
// the block cache. Several handles may share one open file, each with its own cursor. Every
// operation records BtOperation() and clears the diagnostics; a failure records BtErrorKind() and
// BtErrorWhere().
// Reading needs only read access and a shared lock; the first insertion through a handle takes
// the file for update under an exclusive lock.
//
// Results, across the index engine: the engine and its cache answer 1 (kBtOk) when done and -1
// (kBtFailed) when not, with the reason in the diagnostics below (CacheStatus for the cache);
// search and cursor operations answer with the cursor's state. The programs see them through
// index_api.h, which turns them into 0 and negative codes.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/index/layout.h"

namespace btindex {

struct IndexHandle;

// Cursor states and search results.
inline constexpr int kBtOk = 1;       // on an entry
inline constexpr int kBtFound = 2;    // on the searched key (or exact entry)
inline constexpr int kBtGreater = 3;  // on the next greater entry
inline constexpr int kBtFailed = -1;
inline constexpr int kBtUnpositioned = -2;
inline constexpr int kBtEnd = -3;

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

std::int16_t BtOperation();
std::int16_t BtErrorKind();
std::int16_t BtErrorWhere();
// A short text for an error kind ("the header checksum does not match"), for messages.
const char* DescribeErrorKind(std::int16_t kind);

// ---- Engine and files -----------------------------------------------------------------------

// Starts the engine with a cache of `count` buffers (0 = 5, at least 4) of `size` bytes
// (below 28 = 512): 1, or -1 (already started: kErrCacheState; no memory: kErrMemory).
[[nodiscard]] int BtInit(std::int16_t count, std::int16_t size);
// Closes every open handle and frees the cache: 1, or -1 with the first failure.
int BtTerminate();
// Buffer size of the running engine, 0 when stopped.
std::int16_t BtBufferSize();
// Creates (or empties) an index file with the given node size (0 = 512, at least 39) and opens it
// for update: the handle, or nullptr.
[[nodiscard]] IndexHandle* BtCreate(std::string_view name, CompareFunction compare,
                                    std::int16_t nodeSize);
// Opens an existing index file for reading; handles on one name share the file: the handle, or
// nullptr (kErrChecksum when the header checksum is wrong).
[[nodiscard]] IndexHandle* BtOpen(std::string_view name, CompareFunction compare);
// Writes back the file's dirty blocks and, when it changed, its header: 1, or -1.
[[nodiscard]] int BtFlush(IndexHandle* handle);
// Flushes and frees the handle, and closes the file with its last handle: 1, or -1 (the handle
// is gone either way).
int BtClose(IndexHandle* handle);

// ---- Search and cursor ----------------------------------------------------------------------

// Puts the cursor on the first entry at or after (key, 0): 2 when its key equals the searched
// one, 3 when greater (value set either way), -3 when there is none, -1 on failure.
[[nodiscard]] int BtFind(IndexHandle* handle, const char* key, std::int16_t length,
                         std::int32_t* value);
// Puts the cursor on the first entry at or after (key, value): 2 when it is exactly that entry,
// 3 otherwise (value becomes the entry's), -3 when there is none, -1 on failure.
[[nodiscard]] int BtFindEntry(IndexHandle* handle, const char* key, std::int16_t length,
                              std::int32_t* value);
// Moves to the next entry (the first one for a new handle): 1 with its value, -3 at the end, -1.
[[nodiscard]] int BtNext(IndexHandle* handle, std::int32_t* value);
// Length of the key under the cursor: 1, or the cursor state (-2, -3), or -1.
[[nodiscard]] int BtKeyLength(IndexHandle* handle, std::int16_t* length);
// Copies up to `capacity` key bytes, with a zero byte after a shorter key: 1, -2, -3 or -1.
[[nodiscard]] int BtGetKey(IndexHandle* handle, char* buffer, std::int16_t capacity);
// BtKeyLength and BtGetKey in one read of the entry (recorded as BtGetKey): the key's length,
// and up to `capacity` of its bytes with a zero byte after a shorter key: 1, -2, -3 or -1.
[[nodiscard]] int BtReadKey(IndexHandle* handle, char* buffer, std::int16_t capacity,
                            std::int16_t* length);
// The entries from the cursor to the end of its leaf (the cursor's own included) and the leaf's
// last key, copied as BtReadKey copies (recorded as BtGetKey): 1, -2, -3 or -1. A walk that only
// counts entries learns from it whether it may pass the rest of the leaf at once.
[[nodiscard]] int BtLeafRest(IndexHandle* handle, std::int16_t* count, char* buffer,
                             std::int16_t capacity, std::int16_t* length);
// Moves the cursor past the rest of its leaf, onto the next leaf's first entry (recorded as
// BtNext): 1 with its value, -3 when the leaf was the last one, -2 or -1.
[[nodiscard]] int BtNextLeaf(IndexHandle* handle, std::int32_t* value);
// Copies the values of the entries from the cursor on while their key equals `key`, at most
// `capacity` of them and none past the end of the cursor's leaf, then moves the cursor onto the
// entry after the last one copied, as steps would (recorded as BtNext): 1 with the number copied,
// the value under the cursor and whether its key still equals `key`; -3 when the copy reached
// the end of the index; -2, or -1 (nothing copied). A join reads a key's files a leaf at a time.
[[nodiscard]] int BtReadRun(IndexHandle* handle, const char* key, std::int16_t length,
                            std::int32_t* values, int capacity, int* count, std::int32_t* value,
                            bool* sameKey);
// Remembers the cursor: 1, or -1 when the handle is not live.
[[nodiscard]] int BtSavePosition(IndexHandle* handle);
// Returns to the saved cursor: 1 with the entry's value, the saved state when it is not on an
// entry, or -1 (nothing saved: kErrNothingSaved).
[[nodiscard]] int BtRestorePosition(IndexHandle* handle, std::int32_t* value);

// ---- Insertion ------------------------------------------------------------------------------

// Adds the entry: 1, or -1 (same entry again: kErrDuplicateEntry; same key without duplicates:
// kErrDuplicateKey; a key that no node of the file can hold: kErrKeyTooLong).
[[nodiscard]] int BtInsert(IndexHandle* handle, const char* key, std::int16_t length,
                           std::int32_t value, bool allowDuplicates);

}  // namespace btindex
