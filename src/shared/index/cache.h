// The block cache: one pool of equal-sized buffers through which every block of every open index
// file is read and written. Callers pin a block, change it in place and release it dirty (written
// later) or write it at once; victims are chosen least recently used first. Every Cache* call
// is given the CacheRegistry that its caches and files were made through, checks the records it
// is handed against it, and sets its status. One release (CacheReleaseBlock or CacheUnpinBlock)
// per get or new.
//
// Results (result.h): kOk when done, kFailed when not (CacheStatus says why); a block or record,
// or nullptr.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "shared/index/result.h"

namespace btindex {

inline constexpr std::int16_t kCacheOk = 0;
inline constexpr std::int16_t kCacheNotLive = 1;  // the cache given is not a live cache
inline constexpr std::int16_t kCacheNoMemory = 2;
inline constexpr std::int16_t kCacheAllPinned = 3;       // no buffer can be reused
inline constexpr std::int16_t kCacheTransferFailed = 4;  // open, read or write failed or fell short
inline constexpr std::int16_t kCachePinnedAtClose = 6;   // a buffer of a closing file was pinned
inline constexpr std::int16_t kCacheNodeTooLarge = 7;    // node size above the buffer size
inline constexpr std::int16_t kCacheFileNotLive = 8;     // the file given is not a live CachedFile

struct BlockCache;
struct CachedFile;

// The caches and cached files made through it, against which every call checks the records it is
// handed (so that a stale one fails cleanly rather than being read), and the status of the last
// call. Each index engine owns one.
struct CacheRegistry {
  std::int16_t status = kCacheOk;
  BlockCache* liveCaches = nullptr;
  CachedFile* liveFiles = nullptr;
  platform::PathFailure openFailure;  // why the last CacheOpenFile could not open its file
};

// How an index file is opened: readers share it with other readers; a writer holds it alone.
enum class FileAccess { kRead, kUpdate };

// Status of the last cache operation.
std::int16_t CacheStatus(const CacheRegistry& registry);

// A cache of up to `count` buffers of `bufferSize` bytes, set up as blocks come, or nullptr
// (status 2).
[[nodiscard]] BlockCache* CacheCreate(CacheRegistry& registry, std::uint16_t bufferSize, int count);
// Writes back every dirty buffer and frees the cache: kOk, or kFailed when a write failed
// (status 4).
Result CacheDestroy(CacheRegistry& registry, BlockCache* cache);
// Adds up to `count` clean, empty buffers at the least recently used end; returns how many.
int CacheAddBuffers(CacheRegistry& registry, BlockCache* cache, int count);
// Frees up to `count` unpinned buffers, writing dirty ones first; returns how many.
int CacheRemoveBuffers(CacheRegistry& registry, BlockCache* cache, int count);

// Opens an existing index file (looked up through `names`; shared lock for reading, exclusive
// lock for update) and reads its node size: the file record, or nullptr (status 2, 4, or 7 when
// the node size is too large; openFailure says why when the file did not open).
[[nodiscard]] CachedFile* CacheOpenFile(CacheRegistry& registry, platform::FolderNames& names,
                                        std::string_view localPath, BlockCache* cache,
                                        FileAccess access);
// Reopens a file opened for reading for update under an exclusive lock and drops its clean
// buffers so that later reads see the file as it now is: kOk, or kFailed (status 4, 8).
[[nodiscard]] Result CacheMakeWritable(CacheRegistry& registry, CachedFile* file);
// True when the file was opened, or since made, writable.
bool CacheFileWritable(const CacheRegistry& registry, const CachedFile* file);
// Node size read from the file's first two bytes.
std::int16_t CacheNodeSize(const CachedFile* file);
// Length of the file on disk in bytes, -1 when it cannot be had.
std::int64_t CacheFileSize(const CachedFile* file);
// Writes back and forgets the file's buffers, closes it and frees the record: kOk, or kFailed
// when a write failed (status 4) or a buffer was still pinned (status 6; that buffer is dropped
// as well).
Result CacheCloseFile(CacheRegistry& registry, CachedFile* file);

// The block's bytes, pinned, read from the file on a miss; nullptr on failure (status 1, 3, 4, 8).
[[nodiscard]] std::uint8_t* CacheGetBlock(CacheRegistry& registry, CachedFile* file,
                                          std::int32_t block);
// A pinned zero-filled buffer for a block that is not cached; nothing is read (status 3 on
// failure).
[[nodiscard]] std::uint8_t* CacheNewBlock(CacheRegistry& registry, CachedFile* file,
                                          std::int32_t block);
// Unpins the block and marks it dirty, or writes it at once: kOk, or kFailed (status 4; it stays
// as it was).
[[nodiscard]] Result CacheReleaseBlock(CacheRegistry& registry, CachedFile* file,
                                       std::uint8_t* data, bool writeNow);
// Unpins the block without marking it: kOk, or kFailed.
[[nodiscard]] Result CacheUnpinBlock(CacheRegistry& registry, CachedFile* file, std::uint8_t* data);
// Writes every dirty buffer of the file: kOk, or kFailed when any write failed (status 4).
[[nodiscard]] Result CacheFlushFile(CacheRegistry& registry, CachedFile* file);

// Whether the bytes of a pinned block have been checked since they were last read from disk;
// the index code checks each node once per read rather than on every access.
bool CacheBlockChecked(const std::uint8_t* data);
void CacheMarkChecked(std::uint8_t* data);

}  // namespace btindex
