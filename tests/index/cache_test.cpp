// The block cache on its own: victims, pins, write-back failures, live-object checks.
#include "shared/index/cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "index_test_util.h"
#include "shared/index/index_api.h"

namespace btindex::testing {
namespace {

constexpr int kNode = 512;

// A file of `blocks` blocks of kNode bytes whose first two bytes give the node size and whose
// block n is filled with the byte n.
// `fill` is added to every byte of the blocks, so that two files tell their blocks apart.
std::string MakeBlockFile(const ScratchDir& dir, int blocks, int nodeSize = kNode,
                          const std::string& name = "blocks.dat", int fill = 0) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(blocks) * kNode);
  for (int b = 0; b < blocks; ++b) {
    std::fill_n(bytes.begin() + b * kNode, kNode, static_cast<std::uint8_t>(b + fill));
  }
  bytes[0] = static_cast<std::uint8_t>(nodeSize);
  bytes[1] = static_cast<std::uint8_t>(nodeSize >> 8);
  std::string path = dir.Path(name);
  WriteBytes(path, bytes);
  return path;
}

class CacheTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (file_ != nullptr) (void)CacheCloseFile(caches_, file_);
    if (cache_ != nullptr) (void)CacheDestroy(caches_, cache_);
  }
  void Open(int buffers, FileAccess access, int blocks = 8) {
    cache_ = CacheCreate(caches_, kNode, buffers);
    ASSERT_NE(cache_, nullptr);
    file_ = CacheOpenFile(caches_, names_, MakeBlockFile(dir_, blocks), cache_, access);
    ASSERT_NE(file_, nullptr);
  }
  CacheRegistry caches_;
  platform::FolderNames names_;
  ScratchDir dir_;
  BlockCache* cache_ = nullptr;
  CachedFile* file_ = nullptr;
};

TEST_F(CacheTest, AllPinnedUntilOneIsReleasedThenLeastRecentlyUsedIsReused) {
  Open(4, FileAccess::kRead);
  std::uint8_t* pinned[4];
  for (int b = 1; b <= 4; ++b) {
    pinned[b - 1] = CacheGetBlock(caches_, file_, b);
    ASSERT_NE(pinned[b - 1], nullptr);
    EXPECT_EQ(pinned[b - 1][100], b);
  }
  EXPECT_EQ(CacheGetBlock(caches_, file_, 5), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheAllPinned);
  ASSERT_EQ(CacheUnpinBlock(caches_, file_, pinned[2]), Result::kOk);
  ASSERT_EQ(CacheUnpinBlock(caches_, file_, pinned[1]),
            Result::kOk);  // block 2 is now the most recently used
  std::uint8_t* fifth = CacheGetBlock(caches_, file_, 5);
  ASSERT_EQ(fifth, pinned[2]);
  EXPECT_EQ(fifth[0], 5);
  // Block 2 is still cached: getting it again does not need a buffer.
  EXPECT_EQ(CacheGetBlock(caches_, file_, 2), pinned[1]);
  for (std::uint8_t* p : {pinned[0], pinned[1], pinned[3], fifth})
    EXPECT_EQ(CacheUnpinBlock(caches_, file_, p), Result::kOk);
}

TEST_F(CacheTest, ReadingPastTheEndFails) {
  Open(4, FileAccess::kRead, 3);
  EXPECT_EQ(CacheGetBlock(caches_, file_, 3), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheTransferFailed);
  EXPECT_NE(CacheGetBlock(caches_, file_, 2), nullptr);  // the failed read left the buffer usable
  EXPECT_EQ(CacheStatus(caches_), kCacheOk);
}

TEST_F(CacheTest, DirtyVictimThatCannotBeWrittenIsKeptAndTheNextOneIsUsed) {
  Open(4, FileAccess::kRead);  // writes to a file opened for reading fail
  std::uint8_t* dirty = CacheGetBlock(caches_, file_, 1);
  ASSERT_NE(dirty, nullptr);
  dirty[10] = 0xEE;
  ASSERT_EQ(CacheReleaseBlock(caches_, file_, dirty, false), Result::kOk);
  for (int b = 2; b <= 4; ++b)
    ASSERT_EQ(CacheUnpinBlock(caches_, file_, CacheGetBlock(caches_, file_, b)), Result::kOk);
  std::uint8_t* fifth = CacheGetBlock(caches_, file_, 5);
  ASSERT_NE(fifth, nullptr);
  EXPECT_NE(fifth, dirty);
  EXPECT_EQ(CacheUnpinBlock(caches_, file_, fifth), Result::kOk);
  std::uint8_t* again = CacheGetBlock(caches_, file_, 1);
  EXPECT_EQ(again, dirty);
  EXPECT_EQ(again[10], 0xEE);
  EXPECT_EQ(CacheReleaseBlock(caches_, file_, again, true), Result::kFailed);
  EXPECT_EQ(CacheStatus(caches_), kCacheTransferFailed);
  EXPECT_EQ(CacheFlushFile(caches_, file_), Result::kFailed);
  EXPECT_EQ(CacheCloseFile(caches_, file_), Result::kFailed);
  file_ = nullptr;
}

TEST_F(CacheTest, DirtyBlocksReachTheFileOnFlush) {
  Open(4, FileAccess::kUpdate);
  std::uint8_t* block = CacheGetBlock(caches_, file_, 3);
  ASSERT_NE(block, nullptr);
  block[7] = 0x42;
  ASSERT_EQ(CacheReleaseBlock(caches_, file_, block, false), Result::kOk);
  EXPECT_EQ(ReadBytes(dir_.Path("blocks.dat"))[3 * kNode + 7], 3);
  ASSERT_EQ(CacheFlushFile(caches_, file_), Result::kOk);
  EXPECT_EQ(ReadBytes(dir_.Path("blocks.dat"))[3 * kNode + 7], 0x42);
}

TEST_F(CacheTest, NewBlockWrittenAtOnceGrowsTheFile) {
  cache_ = CacheCreate(caches_, 4096, 4);
  ASSERT_NE(cache_, nullptr);
  std::string path = dir_.Path("grow.dat");
  std::vector<std::uint8_t> header(4096, 0);
  header[1] = 0x10;  // node size 4096
  WriteBytes(path, header);
  file_ = CacheOpenFile(caches_, names_, path, cache_, FileAccess::kUpdate);
  ASSERT_NE(file_, nullptr);
  std::uint8_t* block = CacheNewBlock(caches_, file_, 5);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[4095], 0);
  ASSERT_EQ(CacheReleaseBlock(caches_, file_, block, true), Result::kOk);
  EXPECT_GE(ReadBytes(path).size(), 24576u);
}

TEST_F(CacheTest, NodeSizeAboveTheBufferSizeIsRefused) {
  cache_ = CacheCreate(caches_, 4096, 4);
  ASSERT_NE(cache_, nullptr);
  std::string path = MakeBlockFile(dir_, 2, 8192);
  EXPECT_EQ(CacheOpenFile(caches_, names_, path, cache_, FileAccess::kRead), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheNodeTooLarge);
}

TEST_F(CacheTest, ObjectsThatAreNotLiveAreRefused) {
  Open(4, FileAccess::kRead);
  auto* bogusFile = reinterpret_cast<CachedFile*>(cache_);
  EXPECT_EQ(CacheGetBlock(caches_, bogusFile, 1), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheFileNotLive);
  auto* bogusCache = reinterpret_cast<BlockCache*>(file_);
  EXPECT_EQ(CacheDestroy(caches_, bogusCache), Result::kFailed);
  EXPECT_EQ(CacheStatus(caches_), kCacheNotLive);
}

TEST_F(CacheTest, ClosingWithABlockStillPinnedReportsItAndFreesTheBuffer) {
  Open(4, FileAccess::kUpdate);
  ASSERT_NE(CacheGetBlock(caches_, file_, 2), nullptr);
  EXPECT_EQ(CacheCloseFile(caches_, file_), Result::kFailed);
  EXPECT_EQ(CacheStatus(caches_), kCachePinnedAtClose);
  file_ = nullptr;
  // All four buffers serve the next file.
  file_ = CacheOpenFile(caches_, names_, dir_.Path("blocks.dat"), cache_, FileAccess::kRead);
  ASSERT_NE(file_, nullptr);
  for (int b = 1; b <= 4; ++b) EXPECT_NE(CacheGetBlock(caches_, file_, b), nullptr) << b;
}

// A cache sets its buffers up as blocks come: it holds as many blocks as it was created for, the
// first ones without reusing any, and not one more.
TEST_F(CacheTest, ALargeCacheGrowsToItsSizeAndNoFurther) {
  constexpr int kBuffers = 300;
  Open(kBuffers, FileAccess::kRead, kBuffers + 2);
  std::vector<std::uint8_t*> pinned;
  for (int b = 1; b <= kBuffers; ++b) {
    pinned.push_back(CacheGetBlock(caches_, file_, b));
    ASSERT_NE(pinned.back(), nullptr) << b;
    EXPECT_EQ(pinned.back()[100], b % 256);
  }
  EXPECT_EQ(CacheGetBlock(caches_, file_, kBuffers + 1), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheAllPinned);
  for (std::uint8_t* data : pinned) ASSERT_EQ(CacheUnpinBlock(caches_, file_, data), Result::kOk);
  // Full: the next block takes the least recently used buffer, block 1's.
  EXPECT_EQ(CacheGetBlock(caches_, file_, kBuffers + 1), pinned[0]);
  EXPECT_EQ(CacheRemoveBuffers(caches_, cache_, kBuffers), kBuffers - 1);  // all but the pinned one
}

TEST_F(CacheTest, BuffersCanBeAddedAndRemoved) {
  Open(4, FileAccess::kRead);
  EXPECT_EQ(CacheAddBuffers(caches_, cache_, 2), 2);
  std::uint8_t* pinned = CacheGetBlock(caches_, file_, 1);
  ASSERT_NE(pinned, nullptr);
  EXPECT_EQ(CacheRemoveBuffers(caches_, cache_, 10), 5);  // all but the pinned one
  EXPECT_EQ(CacheGetBlock(caches_, file_, 2), nullptr);
  EXPECT_EQ(CacheStatus(caches_), kCacheAllPinned);
  EXPECT_EQ(CacheUnpinBlock(caches_, file_, pinned), Result::kOk);
}

TEST_F(CacheTest, SameBlockNumbersOfTwoFilesStayApartThroughReuseAndGrowth) {
  Open(4, FileAccess::kRead);
  CachedFile* other = CacheOpenFile(
      caches_, names_, MakeBlockFile(dir_, 8, kNode, "other.dat", 100), cache_, FileAccess::kRead);
  ASSERT_NE(other, nullptr);
  // Four buffers for twelve blocks: every round reuses buffers of both files.
  for (int round = 0; round < 3; ++round) {
    for (int b = 1; b <= 6; ++b) {
      for (CachedFile* f : {file_, other}) {
        std::uint8_t* data = CacheGetBlock(caches_, f, b);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data[100], f == file_ ? b : b + 100) << round << " " << b;
        ASSERT_EQ(CacheUnpinBlock(caches_, f, data), Result::kOk);
      }
    }
  }
  // The four most recent blocks are found where they are, before and after the cache grows.
  std::uint8_t* held[2][2];
  for (int b = 5; b <= 6; ++b) {
    held[b - 5][0] = CacheGetBlock(caches_, file_, b);
    held[b - 5][1] = CacheGetBlock(caches_, other, b);
    ASSERT_NE(held[b - 5][0], nullptr);
    ASSERT_NE(held[b - 5][1], nullptr);
  }
  ASSERT_EQ(CacheAddBuffers(caches_, cache_, 60), 60);
  for (int b = 5; b <= 6; ++b) {
    EXPECT_EQ(CacheGetBlock(caches_, file_, b), held[b - 5][0]);
    EXPECT_EQ(CacheGetBlock(caches_, other, b), held[b - 5][1]);
    for (int pins = 0; pins < 2; ++pins) {
      EXPECT_EQ(CacheUnpinBlock(caches_, file_, held[b - 5][0]), Result::kOk);
      EXPECT_EQ(CacheUnpinBlock(caches_, other, held[b - 5][1]), Result::kOk);
    }
  }
  // A closed file's blocks are forgotten; the other file's stay.
  ASSERT_EQ(CacheCloseFile(caches_, file_), Result::kOk);
  file_ = nullptr;
  EXPECT_EQ(CacheGetBlock(caches_, other, 6), held[1][1]);
  EXPECT_EQ(CacheUnpinBlock(caches_, other, held[1][1]), Result::kOk);
  EXPECT_EQ(CacheCloseFile(caches_, other), Result::kOk);
}

TEST(IndexCacheSetting, MegabytesFromTheEnvironmentOrTheDefault) {
  constexpr int kPerMegabyte = 1024 * 1024 / kIndexBlockSize;
  struct Case {
    const char* setting;
    int buffers;
  } cases[] = {{nullptr, kIndexCacheMegabytes * kPerMegabyte},
               {"1", kPerMegabyte},
               {"127", 127 * kPerMegabyte},
               {"0", kIndexCacheMegabytes * kPerMegabyte},
               {"128", kIndexCacheMegabytes * kPerMegabyte},
               {"8MB", kIndexCacheMegabytes * kPerMegabyte},
               {"", kIndexCacheMegabytes * kPerMegabyte}};
  for (const Case& c : cases) {
    if (c.setting == nullptr) {
      unsetenv("LISTORA_INDEX_CACHE");
    } else {
      setenv("LISTORA_INDEX_CACHE", c.setting, 1);
    }
    EXPECT_EQ(IndexCacheBuffers(), c.buffers) << (c.setting ? c.setting : "unset");
  }
  unsetenv("LISTORA_INDEX_CACHE");
}

}  // namespace
}  // namespace btindex::testing
