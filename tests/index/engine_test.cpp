// The engine through its own operations: file bytes, lifecycle, search and cursor, insertion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "index_test_util.h"
#include "platform/platform.h"
#include "shared/index/btree.h"
#include "shared/index/index_api.h"
#include "shared/index/layout.h"

namespace btindex::testing {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk); }
  void TearDown() override { (void)BtTerminate(engine_); }

  Result Insert(IndexHandle* handle, const std::string& key, std::int32_t value,
                bool duplicates = true) {
    return BtInsert(engine_, handle, key.data(), static_cast<std::int16_t>(key.size()), value,
                    duplicates);
  }
  Result Find(IndexHandle* handle, const std::string& key, std::int32_t* value) {
    return BtFind(engine_, handle, key.data(), static_cast<std::int16_t>(key.size()), value);
  }
  Result FindEntry(IndexHandle* handle, const std::string& key, std::int32_t* value) {
    return BtFindEntry(engine_, handle, key.data(), static_cast<std::int16_t>(key.size()), value);
  }
  std::string KeyUnderCursor(IndexHandle* handle) {
    char key[5000];
    EXPECT_EQ(BtGetKey(engine_, handle, key, sizeof key - 1), Result::kOk);
    return key;
  }

  Engine engine_;
  platform::FolderNames names_;
  ScratchDir dir_;
  std::string path_ = dir_.Path("test.idx");
};

// ---- Bytes on disk --------------------------------------------------------------------------

TEST_F(EngineTest, NewFileIsOneHeaderBlock) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.size(), 4096u);
  EXPECT_EQ(Get16(bytes.data()), 4096);
  for (int i = 2; i < 24; ++i) EXPECT_EQ(bytes[i], 0) << "offset " << i;
  EXPECT_EQ(Get32(bytes.data() + 24), 4096);
  for (std::size_t i = 28; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << "offset " << i;
}

TEST_F(EngineTest, FirstInsertionMakesBlockOneTheRootLeaf) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  ASSERT_EQ(Insert(h, "word", 5), Result::kOk);
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  ASSERT_EQ(bytes.size(), 8192u);
  IndexHeader header = DecodeHeader(bytes.data());
  EXPECT_EQ(header, (IndexHeader{4096, 1, 1, 1, 1, 0, 1}));
  EXPECT_TRUE(HeaderChecksumMatches(bytes.data()));
  Node leaf(bytes.data() + 4096, 4096);
  EXPECT_TRUE(leaf.IsLeaf());
  EXPECT_EQ(leaf.Previous(), 0);
  EXPECT_EQ(leaf.Next(), 0);
  EXPECT_EQ(leaf.Count(), 1);
  EXPECT_EQ(leaf.HeapStart(), 4092);
  EXPECT_EQ(leaf.KeyOffset(0), 4092);
  EXPECT_EQ(leaf.KeyLength(0), 4);
  EXPECT_EQ(leaf.Value(0), 5);
  EXPECT_EQ(std::memcmp(bytes.data() + 8188, "word", 4), 0);
}

// Case is folded to small letters, and bytes above 127 count as unsigned: 0xE9 sorts after 'z',
// where a signed comparison would put it first. The result is exactly -1, 0 or 1, not just a
// number with the right sign.
TEST_F(EngineTest, DefaultComparisonOrder) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"Word", "word", 0}, {"WORD", "word", 0}, {"abc", "abcd", -1}, {"abc", "ab", 1},
      {"", "a", -1},       {"a", "", 1},        {"", "", 0},         {"abc", "ABD", -1},
      {"z", "\xe9", -1},   {"[", "a", -1},  // '[' stays below the small letters
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BtDefaultCompare(c.a, static_cast<std::int16_t>(std::strlen(c.a)), c.b,
                               static_cast<std::int16_t>(std::strlen(c.b))),
              c.expected)
        << c.a << " vs " << c.b;
  }
}

TEST_F(EngineTest, EqualKeysShareOneCopyAndOrderBySignedValue) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  ASSERT_EQ(Insert(h, "word", 5), Result::kOk);
  ASSERT_EQ(Insert(h, "WORD", 6), Result::kOk);
  ASSERT_EQ(Insert(h, "Word", -1), Result::kOk);
  ASSERT_EQ(BtFlush(engine_, h), Result::kOk);
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  Node leaf(bytes.data() + 4096, 4096);
  EXPECT_EQ(leaf.Count(), 3);
  EXPECT_EQ(leaf.HeapStart(), 4092);
  std::int32_t value = 0;
  ASSERT_EQ(BtNext(engine_, h, &value), Result::kOk);
  EXPECT_EQ(value, -1);
  ASSERT_EQ(BtNext(engine_, h, &value), Result::kOk);
  EXPECT_EQ(value, 5);
  ASSERT_EQ(BtNext(engine_, h, &value), Result::kOk);
  EXPECT_EQ(value, 6);
  EXPECT_EQ(KeyUnderCursor(h), "word");  // the bytes stored first
}

TEST_F(EngineTest, ChangedHeaderByteMakesTheFileUnopenable) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  ASSERT_EQ(Insert(h, "word", 5), Result::kOk);
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  std::vector<std::uint8_t> good = ReadBytes(path_);
  for (int offset = 0; offset < 24; ++offset) {
    std::vector<std::uint8_t> bad = good;
    bad[static_cast<std::size_t>(offset)] ^= 0x04;
    WriteBytes(path_, bad);
    EXPECT_EQ(BtOpen(engine_, names_, path_, nullptr), nullptr) << "offset " << offset;
    if (offset >= 2) {
      EXPECT_EQ(BtErrorKind(engine_), kErrChecksum) << "offset " << offset;
    }
    EXPECT_EQ(ReadBytes(path_), bad) << "the file is left untouched";
  }
}

// ---- Engine and file lifecycle --------------------------------------------------------------

TEST_F(EngineTest, StartingTwiceFailsUntilStopped) {
  EXPECT_EQ(BtInit(engine_, 150, 4096), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrCacheState);
  ASSERT_EQ(BtTerminate(engine_), Result::kOk);
  EXPECT_EQ(BtBufferSize(engine_), 0);
  EXPECT_EQ(BtTerminate(engine_), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrNotStarted);
  EXPECT_EQ(BtOpen(engine_, names_, path_, nullptr), nullptr);
  EXPECT_EQ(BtErrorKind(engine_), kErrNotStarted);
  ASSERT_EQ(BtInit(engine_, 0, 0), Result::kOk);
  EXPECT_EQ(BtBufferSize(engine_), 512);
}

TEST_F(EngineTest, CreateReplacesAnExistingFile) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 512);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(Insert(h, "key" + std::to_string(i), i), Result::kOk);
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  ASSERT_GT(ReadBytes(path_).size(), 512u);
  h = BtCreate(engine_, names_, path_, nullptr, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  EXPECT_EQ(ReadBytes(path_).size(), 512u);
}

TEST_F(EngineTest, NodeSizeAboveTheBufferSizeCreatesNothing) {
  EXPECT_EQ(BtCreate(engine_, names_, path_, nullptr, 8192), nullptr);
  EXPECT_EQ(BtErrorKind(engine_), kErrNodeSize);
  EXPECT_EQ(BtErrorWhere(engine_), 9);
  EXPECT_FALSE(platform::FileExists(names_, path_));
}

TEST_F(EngineTest, HandlesOnOneNameShareTheFile) {
  IndexHandle* writer = BtCreate(engine_, names_, path_, nullptr, 512);
  ASSERT_EQ(BtClose(engine_, writer), Result::kOk);
  IndexHandle* first = BtOpen(engine_, names_, path_, nullptr);
  IndexHandle* second = BtOpen(engine_, names_, path_, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(Insert(first, "shared", 1), Result::kOk);
  std::int32_t value = 0;
  EXPECT_EQ(Find(second, "shared", &value), Result::kFound);  // one header copy
  EXPECT_EQ(BtCreate(engine_, names_, path_, nullptr, 512),
            nullptr);  // not emptied under open handles
  EXPECT_EQ(BtErrorKind(engine_), kErrCreate);
  EXPECT_EQ(Find(second, "shared", &value), Result::kFound);
  ASSERT_EQ(BtClose(engine_, first), Result::kOk);
  EXPECT_EQ(Find(second, "SHARED", &value), Result::kFound);
  EXPECT_EQ(BtClose(engine_, first), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrHandleNotLive);
  ASSERT_EQ(BtClose(engine_, second), Result::kOk);
  CheckReport report;
  ASSERT_EQ(CheckIndexFile(names_, path_, nullptr, &report), Result::kOk) << report.problem;
  EXPECT_EQ(report.entries, 1);
}

TEST_F(EngineTest, TerminateClosesOpenHandlesAndWritesTheirHeaders) {
  IndexHandle* a = BtCreate(engine_, names_, path_, nullptr, 512);
  std::string other = dir_.Path("other.idx");
  IndexHandle* b = BtCreate(engine_, names_, other, nullptr, 512);
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(Insert(a, "a" + std::to_string(i), i), Result::kOk);
    ASSERT_EQ(Insert(b, "b" + std::to_string(i), i), Result::kOk);
  }
  ASSERT_EQ(BtTerminate(engine_), Result::kOk);
  for (const std::string& path : {path_, other}) {
    CheckReport report;
    ASSERT_EQ(CheckIndexFile(names_, path, nullptr, &report), Result::kOk) << report.problem;
    EXPECT_EQ(report.entries, 300);
  }
  ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk);
}

TEST_F(EngineTest, NewHandleHasNoCurrentEntry) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 512);
  ASSERT_EQ(Insert(h, "word", 1), Result::kOk);
  IndexHandle* fresh = BtOpen(engine_, names_, path_, nullptr);
  std::int16_t length = 0;
  char key[8];
  EXPECT_EQ(BtKeyLength(engine_, fresh, &length), Result::kUnpositioned);
  EXPECT_EQ(BtGetKey(engine_, fresh, key, sizeof key), Result::kUnpositioned);
  std::int32_t value = 0;
  EXPECT_EQ(BtRestorePosition(engine_, fresh, &value), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrNothingSaved);
}

// ---- Search and cursor ----------------------------------------------------------------------

class SearchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    handle_ = BtCreate(engine_, names_, path_, nullptr, 4096);
    ASSERT_EQ(Insert(handle_, "apple", 1), Result::kOk);
    ASSERT_EQ(Insert(handle_, "apple", 2), Result::kOk);
    ASSERT_EQ(Insert(handle_, "banana", 1), Result::kOk);
  }
  IndexHandle* handle_ = nullptr;
};

TEST_F(SearchTest, FindGivesTheFirstEntryAtOrAfterTheKey) {
  struct Case {
    const char* key;
    Result result;
    std::int32_t value;
    const char* keyThere;
  } cases[] = {
      {"apple", Result::kFound, 1, "apple"},      {"APPLE", Result::kFound, 1, "apple"},
      {"apricot", Result::kGreater, 1, "banana"}, {"a", Result::kGreater, 1, "apple"},
      {"", Result::kGreater, 1, "apple"},         {"cherry", Result::kEnd, -7, nullptr},
  };
  for (const Case& c : cases) {
    std::int32_t value = -7;
    EXPECT_EQ(Find(handle_, c.key, &value), c.result) << c.key;
    EXPECT_EQ(value, c.value) << c.key;
    if (c.keyThere != nullptr) {
      EXPECT_EQ(KeyUnderCursor(handle_), c.keyThere) << c.key;
    }
  }
}

TEST_F(SearchTest, WalkFollowsEntryOrder) {
  std::int32_t value = 0;
  ASSERT_EQ(Find(handle_, "apple", &value), Result::kFound);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(BtNext(engine_, handle_, &value), Result::kOk);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(BtNext(engine_, handle_, &value), Result::kOk);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(KeyUnderCursor(handle_), "banana");
  EXPECT_EQ(BtNext(engine_, handle_, &value), Result::kEnd);
  EXPECT_EQ(BtNext(engine_, handle_, &value), Result::kEnd);
  std::int16_t length = 0;
  EXPECT_EQ(BtKeyLength(engine_, handle_, &length), Result::kEnd);
}

TEST_F(SearchTest, FindEntryNeedsKeyAndValue) {
  std::int32_t value = 2;
  EXPECT_EQ(FindEntry(handle_, "apple", &value), Result::kFound);
  EXPECT_EQ(value, 2);
  value = 3;
  EXPECT_EQ(FindEntry(handle_, "apple", &value), Result::kGreater);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(KeyUnderCursor(handle_), "banana");
  value = -5;
  EXPECT_EQ(FindEntry(handle_, "apple", &value), Result::kGreater);
  EXPECT_EQ(value, 1);
  value = 2;
  EXPECT_EQ(FindEntry(handle_, "banana", &value), Result::kEnd);
}

TEST_F(SearchTest, GetKeyCopiesAtMostTheCapacity) {
  std::int32_t value = 0;
  ASSERT_EQ(Find(handle_, "banana", &value), Result::kFound);
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(BtGetKey(engine_, handle_, buffer, 3), Result::kOk);
  EXPECT_EQ(std::string(buffer, 4), "banx");
  EXPECT_EQ(BtGetKey(engine_, handle_, buffer, 7), Result::kOk);
  EXPECT_EQ(std::string(buffer, 7), std::string("banana\0", 7));
}

// One read gives what BtKeyLength and BtGetKey give: the whole length, bytes cut at the capacity.
TEST_F(SearchTest, ReadKeyGivesLengthAndBytesInOneCall) {
  std::int32_t value = 0;
  char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  std::int16_t length = 0;
  EXPECT_EQ(BtReadKey(engine_, handle_, buffer, 3, &length), Result::kUnpositioned);
  ASSERT_EQ(Find(handle_, "banana", &value), Result::kFound);
  EXPECT_EQ(BtReadKey(engine_, handle_, buffer, 3, &length), Result::kOk);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::string(buffer, 4), "banx");
  EXPECT_EQ(BtReadKey(engine_, handle_, buffer, 7, &length), Result::kOk);
  EXPECT_EQ(std::string(buffer, 7), std::string("banana\0", 7));
  EXPECT_EQ(BtOperation(engine_), 12);
  ASSERT_EQ(BtNext(engine_, handle_, &value), Result::kEnd);
  EXPECT_EQ(BtReadKey(engine_, handle_, buffer, 7, &length), Result::kEnd);
}

// The interface's buffer holds capacity + 1 bytes: a key of exactly the capacity is terminated
// behind it, a longer one refused with the first capacity bytes copied.
TEST(IndexInterface, GetKeyTerminatesAKeyOfTheCapacityAndRefusesALongerOne) {
  ScratchDir dir;
  std::string path = dir.Path("keys.idx");
  Engine engine;
  platform::FolderNames names;
  ASSERT_EQ(IndexStartup(engine), Result::kOk);
  IndexHandle* h = IndexCreate(engine, names, path.c_str());
  ASSERT_NE(h, nullptr);
  std::string sixty(60, 'a'), sixtyOne(61, 'b');
  ASSERT_EQ(IndexAdd(engine, h, sixty.data(), 60, 1), Result::kOk);
  ASSERT_EQ(IndexAdd(engine, h, sixtyOne.data(), 61, 2), Result::kOk);
  char buffer[62];
  std::memset(buffer, 'x', sizeof buffer);
  std::int32_t value = 0;
  ASSERT_EQ(IndexFind(engine, h, sixty.c_str(), &value), Result::kFound);
  EXPECT_EQ(IndexGetKey(engine, h, buffer, 60), Result::kOk);
  EXPECT_EQ(std::string(buffer), sixty);
  ASSERT_EQ(IndexNext(engine, h, &value), Result::kOk);
  EXPECT_EQ(value, 2);
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_NE(IndexGetKey(engine, h, buffer, 60), Result::kOk);
  EXPECT_EQ(std::string(buffer, 61), std::string(60, 'b') + "x");
  EXPECT_NE(IndexNext(engine, h, &value), Result::kOk);
  EXPECT_NE(IndexGetKey(engine, h, buffer, 60), Result::kOk);
  EXPECT_EQ(IndexClose(engine, h), Result::kOk);
  EXPECT_EQ(IndexShutdown(engine), Result::kOk);
}

TEST_F(SearchTest, SavedPositionSurvivesSteps) {
  std::int32_t value = 2;
  ASSERT_EQ(FindEntry(handle_, "apple", &value), Result::kFound);
  ASSERT_EQ(BtSavePosition(engine_, handle_), Result::kOk);
  ASSERT_EQ(BtNext(engine_, handle_, &value), Result::kOk);
  ASSERT_EQ(BtNext(engine_, handle_, &value), Result::kEnd);
  value = 0;
  EXPECT_EQ(BtRestorePosition(engine_, handle_, &value), Result::kOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(BtNext(engine_, handle_, &value), Result::kOk);
  EXPECT_EQ(KeyUnderCursor(handle_), "banana");
}

TEST_F(EngineTest, EmptyIndexHasNoEntries) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 512);
  std::int32_t value = 0;
  EXPECT_EQ(Find(h, "a", &value), Result::kEnd);
  IndexHandle* fresh = BtOpen(engine_, names_, path_, nullptr);
  EXPECT_EQ(BtNext(engine_, fresh, &value), Result::kEnd);
}

TEST_F(EngineTest, SearchBetweenLeavesLandsOnTheNextLeaf) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 64);
  char key[8];
  for (int i = 0; i < 100; ++i) {
    std::snprintf(key, sizeof key, "k%02d", i);
    ASSERT_EQ(Insert(h, key, i), Result::kOk);
  }
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  for (int i = 0; i < 100; ++i) {
    std::snprintf(key, sizeof key, "k%02dx", i);
    std::int32_t value = -1;
    EXPECT_EQ(Find(h, key, &value), i < 99 ? Result::kGreater : Result::kEnd) << key;
    if (i < 99) {
      EXPECT_EQ(value, i + 1) << key;
    }
  }
}

// ---- Insertion ------------------------------------------------------------------------------

// Each operation clears the diagnostics, so they never describe an earlier one: a refused key
// after a duplicate reports its own kind, and a success after a failure reports none.
TEST_F(EngineTest, EveryOperationStartsWithClearDiagnostics) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 512);
  ASSERT_EQ(Insert(h, "word", 5), Result::kOk);
  EXPECT_EQ(Insert(h, "word", 5), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDuplicateEntry);
  EXPECT_EQ(Insert(h, std::string(600, 'k'), 1), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrKeyTooLong);
  EXPECT_EQ(BtErrorWhere(engine_), 21);
  std::int32_t value = 0;
  EXPECT_EQ(BtRestorePosition(engine_, h, &value), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrNothingSaved);
  // After a failure, each operation that succeeds reports no error.
  auto succeeds = [&](auto operation) {
    ASSERT_EQ(Insert(h, "word", 5), Result::kFailed);
    operation();
    EXPECT_EQ(BtErrorKind(engine_), kErrNone);
    EXPECT_EQ(BtErrorWhere(engine_), 0);
  };
  succeeds([&] { EXPECT_EQ(Find(h, "word", &value), Result::kFound); });
  succeeds([&] { EXPECT_EQ(BtFindEntry(engine_, h, "word", 4, &value), Result::kFound); });
  succeeds([&] { EXPECT_EQ(BtNext(engine_, h, &value), Result::kEnd); });
  succeeds([&] { EXPECT_EQ(BtSavePosition(engine_, h), Result::kOk); });
  succeeds([&] { EXPECT_EQ(BtBufferSize(engine_), 4096); });
  succeeds([&] { EXPECT_EQ(Insert(h, "other", 1), Result::kOk); });
  ASSERT_EQ(BtClose(engine_, h), Result::kOk);
  ASSERT_EQ(BtTerminate(engine_), Result::kOk);
  EXPECT_EQ(BtTerminate(engine_), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrNotStarted);
  EXPECT_EQ(BtInit(engine_, 150, 4096), Result::kOk);
  EXPECT_EQ(BtErrorKind(engine_), kErrNone);
}

TEST_F(EngineTest, SameEntryTwiceIsRefused) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 512);
  ASSERT_EQ(Insert(h, "word", 5), Result::kOk);
  EXPECT_EQ(Insert(h, "WORD", 5), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDuplicateEntry);
  EXPECT_EQ(Insert(h, "Word", 6, false), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDuplicateKey);
  ASSERT_EQ(Insert(h, "words", 6, false), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  EXPECT_EQ(WalkAll(engine_, path_).size(), 2u);
}

// Without duplicates, an equal key at the start of the next leaf counts as much as one in the
// same leaf. 39-byte nodes hold two one-letter entries: a, b and c take the leaves [a] [b c], and
// (b, -5) and (ab, -5) both belong at the end of [a].
TEST_F(EngineTest, EqualKeyInTheNextLeafIsADuplicate) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 39);
  ASSERT_EQ(Insert(h, "a", 0), Result::kOk);
  ASSERT_EQ(Insert(h, "b", 10), Result::kOk);
  ASSERT_EQ(Insert(h, "c", 0), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  IndexHeader header = DecodeHeader(bytes.data());
  ASSERT_EQ(Node(bytes.data() + header.firstLeaf * 39, 39).Count(), 1);
  EXPECT_EQ(Insert(h, "B", -5, false), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDuplicateKey);
  ASSERT_EQ(Insert(h, "ab", -5, false), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  EXPECT_EQ(WalkAll(engine_, path_).size(), 4u);
}

TEST_F(EngineTest, LongestKeyIsTheBufferSizeLessTwentyEight) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  std::string longest(4068, 'k');
  EXPECT_EQ(Insert(h, longest + "x", 1), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrKeyTooLong);
  EXPECT_EQ(BtInsert(engine_, h, "k", -1, 1, true), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrKeyTooLong);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(Insert(h, longest, i), Result::kOk);
  ASSERT_EQ(Insert(h, "a", 1), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  // Smaller nodes hold smaller keys; the node size bounds them too.
  IndexHandle* small = BtCreate(engine_, names_, dir_.Path("small.idx"), nullptr, 64);
  EXPECT_EQ(Insert(small, std::string(37, 'k'), 1), Result::kFailed);
  EXPECT_EQ(Insert(small, std::string(36, 'k'), 1), Result::kOk);
}

TEST_F(EngineTest, FullRootLeafSplitsIntoTwoBalancedLeaves) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 4096);
  char key[16];
  int i = 0;
  for (;; ++i) {
    std::snprintf(key, sizeof key, "key%06d", i);
    ASSERT_EQ(Insert(h, key, i), Result::kOk);
    ASSERT_EQ(BtFlush(engine_, h), Result::kOk);
    if (DecodeHeader(ReadBytes(path_).data()).height == 2) break;
  }
  EXPECT_EQ(i, 4080 / 17);  // 8 descriptor bytes and 9 key bytes each
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  IndexHeader header = DecodeHeader(bytes.data());
  EXPECT_EQ(header.lastBlock, 3);
  Node root(bytes.data() + header.root * 4096, 4096);
  EXPECT_FALSE(root.IsLeaf());
  EXPECT_EQ(root.Count(), 1);
  Node left(bytes.data() + root.Child(-1) * 4096, 4096);
  Node right(bytes.data() + root.Child(0) * 4096, 4096);
  EXPECT_LE(std::abs(left.Used(0, left.Count() - 1) - right.Used(0, right.Count() - 1)), 17);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
}

TEST_F(EngineTest, FullLeafShiftsIntoItsNeighbourBeforeSplitting) {
  IndexHandle* h =
      BtCreate(engine_, names_, path_, nullptr, 128);  // 112 bytes of room: ten 3-byte keys a leaf
  char key[8];
  for (int i = 0; i <= 10; ++i) {
    std::snprintf(key, sizeof key, "k%02d", i);
    ASSERT_EQ(Insert(h, key, i), Result::kOk);
  }
  ASSERT_EQ(BtFlush(engine_, h), Result::kOk);
  ASSERT_EQ(DecodeHeader(ReadBytes(path_).data()).lastBlock, 3);  // two leaves and a root
  for (char c = 'a'; c <= 'e'; ++c) {
    ASSERT_EQ(Insert(h, std::string("k00") + c, 0), Result::kOk);
    ASSERT_EQ(FlushAndCheck(engine_, h, path_), "") << c;
    EXPECT_EQ(DecodeHeader(ReadBytes(path_).data()).lastBlock, 3) << "no block for " << c;
  }
  EXPECT_EQ(WalkAll(engine_, path_).size(), 16u);
}

TEST_F(EngineTest, RunOfOneKeyKeepsOneCopyPerLeaf) {
  IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, 128);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(Insert(h, i % 2 ? "samekey" : "SameKey", i), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
  std::vector<std::uint8_t> bytes = ReadBytes(path_);
  IndexHeader header = DecodeHeader(bytes.data());
  int leaves = 0;
  for (std::int32_t b = header.firstLeaf; b != 0; ++leaves) {
    Node leaf(bytes.data() + b * 128, 128);
    EXPECT_EQ(leaf.HeapStart(), 128 - 7) << "leaf " << b;
    b = leaf.Next();
  }
  EXPECT_GT(leaves, 20);
}

TEST_F(EngineTest, CursorsOfOtherHandlesFollowTheirEntries) {
  IndexHandle* writer = BtCreate(engine_, names_, path_, nullptr, 512);
  for (int i = 0; i < 10; i += 2)
    ASSERT_EQ(Insert(writer, "k" + std::to_string(i), i), Result::kOk);
  IndexHandle* reader = BtOpen(engine_, names_, path_, nullptr);
  std::int32_t value = 6;
  ASSERT_EQ(FindEntry(reader, "k6", &value), Result::kFound);  // slot 3 of the only leaf
  ASSERT_EQ(Insert(writer, "k5", 5), Result::kOk);             // goes in at slot 3
  EXPECT_EQ(KeyUnderCursor(reader), "k6");
  // Enough entries to split the leaf several times; the cursor stays on k6.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(Insert(writer, "k" + std::to_string(i % 3 == 0 ? i : 1000 - i), 7), Result::kOk);
  EXPECT_EQ(KeyUnderCursor(reader), "k6");
  ASSERT_EQ(BtNext(engine_, reader, &value), Result::kOk);
  EXPECT_EQ(KeyUnderCursor(reader), "k6");
  EXPECT_EQ(value, 7);
}

// ---- Readers and writers on the open web ----------------------------------------------------

TEST_F(EngineTest, ReadersShareAFileAndWriteNothing) {
  IndexHandle* writer = BtCreate(engine_, names_, path_, nullptr, 512);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(Insert(writer, "w" + std::to_string(i), i), Result::kOk);
  ASSERT_EQ(BtClose(engine_, writer), Result::kOk);
  ASSERT_TRUE(platform::SetFileTimestamp(names_, path_, {2000, 1, 1, 0, 0, 0}));
  std::vector<std::uint8_t> before = ReadBytes(path_);
  // Two names for one file stand for two searching processes: two opens, two shared locks.
  std::string otherName = dir_.Path("./test.idx");
  IndexHandle* first = BtOpen(engine_, names_, path_, nullptr);
  IndexHandle* second = BtOpen(engine_, names_, otherName, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr) << "kind " << BtErrorKind(engine_);
  std::int32_t value = 0;
  EXPECT_EQ(Find(first, "w5", &value), Result::kFound);
  EXPECT_EQ(Find(second, "w50", &value), Result::kFound);
  // A writer is refused while others read, and the reader stays usable.
  EXPECT_EQ(Insert(first, "new", 1), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrOpen);
  EXPECT_EQ(BtCreate(engine_, names_, dir_.Path(".//test.idx"), nullptr, 512), nullptr);
  EXPECT_EQ(BtErrorKind(engine_), kErrCreate);
  EXPECT_EQ(Find(first, "w7", &value), Result::kFound);
  ASSERT_EQ(BtClose(engine_, first), Result::kOk);
  ASSERT_EQ(BtClose(engine_, second), Result::kOk);
  EXPECT_EQ(ReadBytes(path_), before);
  platform::LocalDateTime stamp{};
  ASSERT_TRUE(platform::QueryFileTimestamp(names_, path_, stamp));
  EXPECT_TRUE(stamp.year == 2000 && stamp.month == 1 && stamp.day == 1);
  // With the other reader gone, the first insertion takes the file for update.
  IndexHandle* late = BtOpen(engine_, names_, path_, nullptr);
  ASSERT_EQ(Insert(late, "new", 1), Result::kOk);
  ASSERT_EQ(FlushAndCheck(engine_, late, path_), "");
  EXPECT_EQ(WalkAll(engine_, path_).size(), 101u);
}

}  // namespace
}  // namespace btindex::testing
