// The index interface the programs call: the engine with the system's fixed settings (a cache of
// 4096-byte buffers, 4096-byte nodes, the default case-insensitive order, duplicate keys allowed)
// and simple result codes. Search keys are terminated strings; stored keys come with a
// length. The engine's diagnostics stay set for inspection after a failure.
//
// Results: kIndexDone (0) or kIndexFailed (-1); IndexFind tells more (kIndexFound,
// kIndexAtGreater, kIndexNone, kIndexError), IndexReadRun also kIndexRunAtEnd, and IndexShutdown
// and IndexClose pass on the engine's own codes (kIndexClosed, or -1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/index/btree.h"

namespace btindex {

inline constexpr int kIndexDone = 0;
inline constexpr int kIndexFailed = -1;
// IndexFind: the cursor is on the key, on the first greater key, on nothing, or a read failed.
inline constexpr int kIndexFound = 0;
inline constexpr int kIndexAtGreater = 1;
inline constexpr int kIndexNone = -1;
inline constexpr int kIndexError = -2;
// IndexReadRun: the entries copied end the index.
inline constexpr int kIndexRunAtEnd = 1;
// IndexShutdown and IndexClose, as the engine gives them.
inline constexpr int kIndexClosed = 1;

inline constexpr std::int16_t kIndexBlockSize = 4096;
// The index memory in megabytes unless the environment variable LISTORA_INDEX_CACHE gives another
// whole number from 1 to kIndexMaxCacheMegabytes: the engine's block cache, of which a search
// touches only the few blocks it reads, and the memory in which a build sorts its entries.
inline constexpr int kIndexCacheMegabytes = 16;
inline constexpr int kIndexMaxCacheMegabytes = 127;  // the engine counts buffers in 16 bits

// Buffers the next IndexStartup gives the cache, from LISTORA_INDEX_CACHE or the default.
std::int16_t IndexCacheBuffers();
// Bytes a build sorts its entries in before it spills them, from the same setting.
std::size_t IndexSortMemory();
// Starts the engine: 0, or -1 (for instance when it is running already).
[[nodiscard]] int IndexStartup();
// Stops the engine, closing every handle still open: kIndexClosed, or -1.
int IndexShutdown();
// Creates (or empties) an index file for building: the handle, or nullptr.
[[nodiscard]] IndexHandle* IndexCreate(const char* name);
// Opens an index file for searching: the handle, or nullptr.
[[nodiscard]] IndexHandle* IndexOpen(const char* name);
// Closes the handle: kIndexClosed, or -1 (the handle is gone either way).
int IndexClose(IndexHandle* handle);
// Adds an entry: 0, or -1.
[[nodiscard]] int IndexAdd(IndexHandle* handle, const char* key, std::int16_t length,
                           std::int32_t value);
// Puts the cursor on the first entry at or after the key: 0 when the key exists, 1 when the
// cursor is on the next greater key (value set both times), -1 when there is none, -2 on error.
[[nodiscard]] int IndexFind(IndexHandle* handle, const char* key, std::int32_t* value);
// 0 when exactly (key, value) exists, else -1; value becomes that of the entry under the cursor
// whenever the cursor is on one.
[[nodiscard]] int IndexFindEntry(IndexHandle* handle, const char* key, std::int32_t* value);
// Moves to the next entry (the first one when nothing was searched yet): 0 with its value, or -1.
[[nodiscard]] int IndexNext(IndexHandle* handle, std::int32_t* value);
// Copies the key under the cursor and a terminating zero into a buffer of capacity + 1 bytes:
// 0, or -1 (no entry, an error, or a key longer than capacity, left unterminated).
[[nodiscard]] int IndexGetKey(IndexHandle* handle, char* buffer, std::int16_t capacity);
// The entries from the cursor to the end of its leaf, the cursor's own included, and the leaf's
// last key, copied as IndexGetKey copies: 0, or -1.
[[nodiscard]] int IndexLeafRest(IndexHandle* handle, std::int16_t* count, char* buffer,
                                std::int16_t capacity);
// Moves past the rest of the cursor's leaf onto the next leaf's first entry: 0 with its value, or
// -1 (also when the leaf was the last one).
[[nodiscard]] int IndexNextLeaf(IndexHandle* handle, std::int32_t* value);
// Copies the values of the entries from the cursor on while their key equals `key`, at most
// `capacity` and none past the end of the cursor's leaf, and moves the cursor onto the entry
// after them (the next leaf's first when they end the leaf): 0 with the number copied, the value
// under the cursor and whether its key is still `key`; kIndexRunAtEnd when they end the index; -1
// (nothing copied) when the cursor is on no entry or a read failed.
[[nodiscard]] int IndexReadRun(IndexHandle* handle, const char* key, std::int32_t* values,
                               int capacity, int* count, std::int32_t* value, bool* sameKey);
// Remembers the cursor: 0, or -1.
[[nodiscard]] int IndexSavePosition(IndexHandle* handle);
// Returns to the remembered entry: 0 with its value, or -1.
[[nodiscard]] int IndexRestorePosition(IndexHandle* handle, std::int32_t* value);
// The index order of two keys: -1, 0 or 1.
int IndexCompareKeys(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2);

}  // namespace btindex
