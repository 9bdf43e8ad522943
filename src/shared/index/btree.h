// The index engine: disk B+tree files of (key, signed value) entries read and written through
// the block cache. Several handles may share one open file, each with its own cursor. Every
// operation records BtOperation(), and a failure records BtErrorKind() and BtErrorWhere().
// Reading needs only read access and a shared lock; the first insertion through a handle takes
// the file for update under an exclusive lock.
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
std::int16_t BtOperation();
std::int16_t BtErrorKind();
std::int16_t BtErrorWhere();

// ---- Engine and files -----------------------------------------------------------------------

// Starts the engine with a cache of `count` buffers (0 = 5, at least 4) of `size` bytes
// (below 28 = 512): 1, or -1 (already started: kind 4; no memory: kind 5).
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
// nullptr (kind 12 when the header checksum is wrong).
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
// Remembers the cursor: 1, or -1 when the handle is not live.
[[nodiscard]] int BtSavePosition(IndexHandle* handle);
// Returns to the saved cursor: 1 with the entry's value, the saved state when it is not on an
// entry, or -1 (nothing saved: kind 22).
[[nodiscard]] int BtRestorePosition(IndexHandle* handle, std::int32_t* value);

// ---- Insertion ------------------------------------------------------------------------------

// Adds the entry: 1, or -1 (same entry again: kind 18; same key without duplicates: kind 17; a
// key that no node of the file can hold: no kind recorded).
[[nodiscard]] int BtInsert(IndexHandle* handle, const char* key, std::int16_t length,
                           std::int32_t value, bool allowDuplicates);

}  // namespace btindex
