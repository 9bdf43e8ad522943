// A file written bottom-up holds, entry for entry and byte for byte, what the engine holds after
// the same entries were inserted one at a time in index order; it is sound, no larger, and the
// engine reads it. Node sizes from the smallest to the programs' own, the longest keys each
// allows, runs of one key in every letter case across nodes, and runs of the sort that spill.
#include "shared/index/bulk_load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "platform/platform.h"
#include "shared/index/btree.h"
#include "shared/index/sorted_runs.h"

namespace btindex::testing {
namespace {

enum class Keys { kWords, kLongest, kOneKey, kAscending };

std::string RandomCase(std::string word, std::mt19937& rng) {
  for (char& c : word) {
    if (c >= 'a' && c <= 'z' && rng() % 2 == 0) c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

// Entries as offered: repeats of an entry in other spellings included.
std::vector<Entry> Offered(Keys keys, int count, int longest, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<Entry> offered;
  for (int i = 0; i < count; ++i) {
    std::string key;
    switch (keys) {
      case Keys::kWords: {
        static const char* const kWords[] = {"zip", "dos", "", "a", "os2", "viewer", "archive"};
        key = RandomCase(kWords[rng() % 7], rng);
        if (rng() % 2 == 0) key += std::to_string(rng() % 40);
        break;
      }
      case Keys::kLongest:
        key = std::string(static_cast<std::size_t>(longest - static_cast<int>(rng() % 2)), 'q');
        for (std::size_t j = 0; j < 3; ++j) key[j] = "abAB"[rng() % 4];
        break;
      case Keys::kOneKey: key = RandomCase("keyword", rng); break;
      case Keys::kAscending: {
        char text[16];
        std::snprintf(text, sizeof text, "k%06d", i);
        key = text;
        break;
      }
    }
    offered.push_back(Entry{key.substr(0, static_cast<std::size_t>(longest)),
                            static_cast<std::int32_t>(rng() % 600) - 100});
  }
  return offered;
}

// The engine's file: the entries inserted one at a time in index order, the first offered of
// equal entries first (the engine refuses the others).
void BuildWithEngine(Engine& engine, const std::string& path, std::int16_t nodeSize,
                     std::vector<Entry> offered) {
  std::stable_sort(offered.begin(), offered.end(), EntryOrder{});
  platform::FolderNames names;
  IndexHandle* handle = BtCreate(engine, names, path, nullptr, nodeSize);
  ASSERT_NE(handle, nullptr);
  for (const Entry& e : offered) {
    const Result result = BtInsert(engine, handle, e.key.data(),
                                   static_cast<std::int16_t>(e.key.size()), e.value, true);
    ASSERT_TRUE(result == Result::kOk || BtErrorKind(engine) == kErrDuplicateEntry)
        << BtErrorKind(engine);
  }
  ASSERT_EQ(BtClose(engine, handle), Result::kOk);
}

// The bulk file: the entries through the sort (in `memory` bytes) and the bottom-up writer.
void BuildBulk(const std::string& path, std::int16_t nodeSize, const std::vector<Entry>& offered,
               std::size_t memory, int* spilledRuns) {
  platform::FolderNames names;
  SortedRuns runs(names, path + ".Run", memory);
  for (const Entry& e : offered) ASSERT_EQ(runs.Add(e.key, e.value), Result::kOk);
  ASSERT_EQ(runs.Finish(), Result::kOk);
  platform::File file = platform::CreateOrReplace(names, path);
  ASSERT_TRUE(file.IsOpen());
  BulkLoad load(file, nodeSize);
  std::string_view key;
  std::int32_t value = 0;
  Result next = Result::kOk;
  while ((next = runs.Next(&key, &value)) == Result::kOk) {
    ASSERT_EQ(load.Add(key.data(), static_cast<std::int16_t>(key.size()), value), Result::kOk);
  }
  ASSERT_EQ(next, Result::kEnd);
  ASSERT_EQ(load.Finish(), Result::kOk);
  ASSERT_TRUE(file.Close());
  *spilledRuns = runs.SpilledRuns();
}

struct Case {
  const char* name;
  std::int16_t nodeSize;
  Keys keys;
  int count;
  std::size_t memory;  // of the sort
  bool spills;
};

class BulkLoadTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk); }
  void TearDown() override { EXPECT_EQ(BtTerminate(engine_), Result::kOk); }
  Engine engine_;
  platform::FolderNames names_;
  ScratchDir dir_;
};

TEST_P(BulkLoadTest, HoldsWhatTheEngineHoldsAfterInsertingInIndexOrder) {
  const Case& c = GetParam();
  const int longest = c.nodeSize - kNodeOverhead;
  const std::vector<Entry> offered = Offered(c.keys, c.count, longest, 11);
  const std::string inserted = dir_.Path("engine.idx"), bulk = dir_.Path("bulk.idx");
  ASSERT_NO_FATAL_FAILURE(BuildWithEngine(engine_, inserted, c.nodeSize, offered));
  int spilledRuns = 0;
  ASSERT_NO_FATAL_FAILURE(BuildBulk(bulk, c.nodeSize, offered, c.memory, &spilledRuns));
  EXPECT_EQ(spilledRuns > 0, c.spills) << spilledRuns;

  // Where a node holds two entries of the longest key and more, the engine stores every entry of
  // a run of equal keys in the run's first spelling, as the bulk file does; in smaller nodes it
  // keeps the spelling of an entry that lands alone in a node, and only the order is the same.
  std::size_t longestOffered = 0;
  for (const Entry& e : offered) longestOffered = std::max(longestOffered, e.key.size());
  const bool sameSpelling =
      c.nodeSize - kNodeHeaderBytes > 2 * kLeafEntryBytes + static_cast<int>(longestOffered);
  const std::vector<Entry> want = WalkAll(engine_, inserted), got = WalkAll(engine_, bulk);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (sameSpelling) {
      ASSERT_EQ(got[i].key, want[i].key) << "entry " << i;
    } else {
      ASSERT_FALSE(EntryOrder{}(got[i], want[i]) || EntryOrder{}(want[i], got[i])) << i;
    }
    ASSERT_EQ(got[i].value, want[i].value) << "entry " << i;
  }
  CheckReport engineReport, bulkReport;
  ASSERT_EQ(CheckIndexFile(names_, inserted, nullptr, &engineReport), Result::kOk)
      << engineReport.problem;
  ASSERT_EQ(CheckIndexFile(names_, bulk, nullptr, &bulkReport), Result::kOk) << bulkReport.problem;
  EXPECT_EQ(bulkReport.entries, engineReport.entries);
  EXPECT_LE(bulkReport.blocks, engineReport.blocks);
  EXPECT_LE(bulkReport.height, engineReport.height);
}

const Case kCases[] = {
    {"words_39", 39, Keys::kWords, 3000, 1 << 20, false},
    {"longest_39", 39, Keys::kLongest, 500, 1 << 20, false},
    {"one_key_40", 40, Keys::kOneKey, 2000, 1 << 20, false},
    {"words_64_spilled", 64, Keys::kWords, 6000, 4096, true},
    {"longest_64", 64, Keys::kLongest, 2000, 1 << 20, false},
    {"one_key_512_spilled", 512, Keys::kOneKey, 5000, 8192, true},
    {"longest_512", 512, Keys::kLongest, 1000, 1 << 20, false},
    {"ascending_512", 512, Keys::kAscending, 20000, 4 << 20, false},
    {"words_4096_spilled", 4096, Keys::kWords, 60000, 64 * 1024, true},
    {"longest_4096_spilled", 4096, Keys::kLongest, 300, 64 * 1024, true},
    {"ascending_4096_spilled", 4096, Keys::kAscending, 100000, 1 << 22, true},
};

INSTANTIATE_TEST_SUITE_P(NodeSizesAndKeys, BulkLoadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// No entry: the file the engine creates, byte for byte.
TEST(BulkLoadEmptyTest, WritesTheHeaderOfANewFile) {
  Engine engine;
  platform::FolderNames names;
  ASSERT_EQ(BtInit(engine, 150, 4096), Result::kOk);
  ScratchDir dir;
  for (std::int16_t nodeSize : {std::int16_t{39}, std::int16_t{4096}}) {
    IndexHandle* created = BtCreate(engine, names, dir.Path("new.idx"), nullptr, nodeSize);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(BtClose(engine, created), Result::kOk);
    platform::File file = platform::CreateOrReplace(names, dir.Path("bulk.idx"));
    BulkLoad load(file, nodeSize);
    ASSERT_EQ(load.Finish(), Result::kOk);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes(dir.Path("bulk.idx")), ReadBytes(dir.Path("new.idx"))) << nodeSize;
  }
  EXPECT_EQ(BtTerminate(engine), Result::kOk);
}

TEST(BulkLoadRefusalTest, EntriesOutOfOrderOrTooLongAndFailedWritesEndTheLoad) {
  ScratchDir dir;
  platform::FolderNames names;
  const struct {
    const char* what;
    std::vector<Entry> entries;
  } cases[] = {
      {"key before the last", {{"b", 1}, {"a", 2}}},
      {"same entry twice", {{"b", 1}, {"B", 1}}},
      {"value before the last under one key", {{"b", 1}, {"B", 0}}},
      {"key longer than a node holds", {{"b", 1}, {std::string(4096 - 27, 'c'), 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::File file = platform::CreateOrReplace(names, dir.Path("refused.idx"));
    BulkLoad load(file, 4096);
    ASSERT_EQ(load.Add(c.entries[0].key.data(), 1, c.entries[0].value), Result::kOk);
    const Entry& second = c.entries[1];
    EXPECT_EQ(
        load.Add(second.key.data(), static_cast<std::int16_t>(second.key.size()), second.value),
        Result::kFailed);
    EXPECT_EQ(load.Add("z", 1, 1), Result::kFailed) << "nothing after a refusal";
    EXPECT_EQ(load.Finish(), Result::kFailed);
  }
  for (unsigned strike : {1u, 5u}) {
    SCOPED_TRACE(strike);
    platform::File file = platform::CreateOrReplace(names, dir.Path("full.idx"));
    BulkLoad load(file, 64);
    platform::InjectFault(platform::Fault::kWrite, strike);
    bool written = true;
    for (int i = 0; i < 100 && written; ++i) {
      const std::string key = "key" + std::to_string(1000 + i);
      written = load.Add(key.data(), static_cast<std::int16_t>(key.size()), i) == Result::kOk;
    }
    written = written && load.Finish() == Result::kOk;
    platform::InjectFault(platform::Fault::kWrite, 0);
    EXPECT_FALSE(written);
  }
}

}  // namespace
}  // namespace btindex::testing
