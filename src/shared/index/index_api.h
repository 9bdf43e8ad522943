// The index interface the programs call: the engine with the system's fixed settings (a cache of
// 4096-byte buffers, 4096-byte nodes, the default case-insensitive order, duplicate keys allowed).
// Search keys are terminated strings; stored keys come with a length. Every call is given the
// caller's engine, whose diagnostics stay set for inspection after a failure.
//
// Results (result.h): kOk when done, kFailed when not; the searches and steps answer as the
// engine does (kFound, kGreater, kEnd).
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/index/btree.h"

namespace btindex {

inline constexpr std::int16_t kIndexBlockSize = 4096;
// The index memory in megabytes unless the environment variable LISTORA_INDEX_CACHE gives another
// whole number from 1 to kIndexMaxCacheMegabytes: the engine's block cache, of which a search
// touches only the few blocks it reads, and the memory in which a build sorts its entries.
inline constexpr int kIndexCacheMegabytes = 16;
inline constexpr int kIndexMaxCacheMegabytes = 127;  // the engine counts buffers in 16 bits

// Buffers IndexStartup gives the cache, from LISTORA_INDEX_CACHE or the default.
std::int16_t IndexCacheBuffers();
// Bytes a build sorts its entries in before it spills them, from the same setting.
std::size_t IndexSortMemory();
// Starts the engine: kOk, or kFailed (for instance when it is running already).
[[nodiscard]] Result IndexStartup(Engine& engine);
// Starts the engine unless it is running: kOk when it runs. An engine runs from then on until
// IndexShutdown or until it goes, as its owner (a run, a process, a command) ends.
[[nodiscard]] Result IndexEnsureRunning(Engine& engine);
// Stops the engine, closing every handle still open: kOk, or kFailed.
Result IndexShutdown(Engine& engine);
// Creates (or empties) an index file for building, its name looked up through `names`: the
// handle, or nullptr (BtFileFailure says why when the system refused the file).
[[nodiscard]] IndexHandle* IndexCreate(Engine& engine, platform::FolderNames& names,
                                       const char* name);
// Opens an index file for searching, its name looked up through `names`: the handle, or nullptr
// (BtFileFailure says why when the system refused the file).
[[nodiscard]] IndexHandle* IndexOpen(Engine& engine, platform::FolderNames& names,
                                     const char* name);
// Closes the handle: kOk, or kFailed (the handle is gone either way).
Result IndexClose(Engine& engine, IndexHandle* handle);
// Adds an entry: kOk, or kFailed.
[[nodiscard]] Result IndexAdd(Engine& engine, IndexHandle* handle, const char* key,
                              std::int16_t length, std::int32_t value);
// Puts the cursor on the first entry at or after the key: kFound when the key exists, kGreater
// when the cursor is on the next greater key (value set both times), kEnd when there is none,
// kFailed.
[[nodiscard]] Result IndexFind(Engine& engine, IndexHandle* handle, const char* key,
                               std::int32_t* value);
// kFound when exactly (key, value) exists, else kGreater, kEnd or kFailed; value becomes that of
// the entry under the cursor whenever the cursor is on one.
[[nodiscard]] Result IndexFindEntry(Engine& engine, IndexHandle* handle, const char* key,
                                    std::int32_t* value);
// Moves to the next entry (the first one when nothing was searched yet): kOk with its value,
// kEnd, or kFailed.
[[nodiscard]] Result IndexNext(Engine& engine, IndexHandle* handle, std::int32_t* value);
// Copies the key under the cursor and a terminating zero into a buffer of capacity + 1 bytes:
// kOk, or not (no entry, an error, or a key longer than capacity, left unterminated: kFailed).
[[nodiscard]] Result IndexGetKey(Engine& engine, IndexHandle* handle, char* buffer,
                                 std::int16_t capacity);
// The entries from the cursor to the end of its leaf, the cursor's own included, and the leaf's
// last key, copied as IndexGetKey copies: as IndexGetKey.
[[nodiscard]] Result IndexLeafRest(Engine& engine, IndexHandle* handle, std::int16_t* count,
                                   char* buffer, std::int16_t capacity);
// Moves past the rest of the cursor's leaf onto the next leaf's first entry: kOk with its value,
// kEnd when the leaf was the last one, or kFailed.
[[nodiscard]] Result IndexNextLeaf(Engine& engine, IndexHandle* handle, std::int32_t* value);
// Copies the values of the entries from the cursor on while their key equals `key`, at most
// `capacity` and none past the end of the cursor's leaf, and moves the cursor onto the entry
// after them (the next leaf's first when they end the leaf): kOk with the number copied, the
// value under the cursor and whether its key is still `key`; kEnd when they end the index (the
// number copied, none when the cursor was past the end already); kUnpositioned, or kFailed with
// nothing copied (a read failed).
[[nodiscard]] Result IndexReadRun(Engine& engine, IndexHandle* handle, const char* key,
                                  std::int32_t* values, int capacity, int* count,
                                  std::int32_t* value, bool* sameKey);
// Remembers the cursor: kOk, or kFailed.
[[nodiscard]] Result IndexSavePosition(Engine& engine, IndexHandle* handle);
// Returns to the remembered entry: kOk with its value, or not.
[[nodiscard]] Result IndexRestorePosition(Engine& engine, IndexHandle* handle, std::int32_t* value);
// The index order of two keys: -1, 0 or 1.
int IndexCompareKeys(const char* key1, std::int16_t length1, const char* key2,
                     std::int16_t length2);

}  // namespace btindex
