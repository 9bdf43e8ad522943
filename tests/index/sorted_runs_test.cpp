// Entries offered in any order come out in index order, each (key, value) once and every entry of
// a key spelled as the key was first offered with its smallest value, however many runs they
// filled and however many passes the merge took; the temporary file exists only while runs are
// spilled and never outlives the sort.
#include "shared/index/sorted_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "platform/platform.h"

namespace btindex::testing {
namespace {

// Stable in index order, the first of each (key, value) kept, and every entry of a key spelled as
// the first of them (the key as first offered with its smallest value): what the sort must give.
std::vector<Entry> Expected(std::vector<Entry> offered) {
  std::stable_sort(offered.begin(), offered.end(), EntryOrder{});
  std::vector<Entry> expected;
  for (const Entry& e : offered) {
    if (!expected.empty() && !EntryOrder{}(expected.back(), e)) continue;
    expected.push_back(e);
    const std::string& previous = expected.size() > 1 ? expected[expected.size() - 2].key : "";
    if (expected.size() > 1 &&
        BtDefaultCompare(previous.data(), static_cast<std::int16_t>(previous.size()), e.key.data(),
                         static_cast<std::int16_t>(e.key.size())) == 0) {
      expected.back().key = previous;
    }
  }
  return expected;
}

std::vector<Entry> Drain(SortedRuns& runs) {
  std::vector<Entry> out;
  EXPECT_EQ(runs.Finish(), Result::kOk);
  std::string_view key;
  std::int32_t value = 0;
  Result next = Result::kOk;
  while ((next = runs.Next(&key, &value)) == Result::kOk)
    out.push_back(Entry{std::string(key), value});
  EXPECT_EQ(next, Result::kEnd);
  EXPECT_FALSE(runs.Failed());
  return out;
}

std::string RandomCase(std::string word, std::mt19937& rng) {
  for (char& c : word) {
    if (c >= 'a' && c <= 'z' && rng() % 2 == 0) c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

// Words that repeat in every case mix, keys that differ only after their 15th or 16th byte, an
// empty key, bytes above 127 and zero bytes, values that repeat and values below zero.
std::vector<Entry> Offered(int count, unsigned seed) {
  static const std::string kWords[] = {"zip",
                                       "dos",
                                       "a",
                                       "",
                                       "viewer",
                                       "abcdefghijklmno",
                                       "abcdefghijklmnop",
                                       "abcdefghijklmnopq",
                                       "abcdefghijklmnoq",
                                       std::string("nul\0byte", 8),
                                       "caf\xe9",
                                       "abcdefghijklmnopqrstuvwxyz0123456789"};
  std::mt19937 rng(seed);
  std::vector<Entry> offered;
  for (int i = 0; i < count; ++i) {
    std::string key = RandomCase(kWords[rng() % std::size(kWords)], rng);
    if (rng() % 3 == 0) key += std::to_string(rng() % 50);
    offered.push_back(Entry{key, static_cast<std::int32_t>(rng() % 40) - 10});
  }
  return offered;
}

void ExpectSameEntries(const std::vector<Entry>& got, const std::vector<Entry>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].key, want[i].key) << "entry " << i;  // the very bytes: spelling kept
    ASSERT_EQ(got[i].value, want[i].value) << "entry " << i;
  }
}

TEST(SortedRunsTest, GiveEveryEntryOnceInIndexOrderWhateverTheRuns) {
  platform::FolderNames names;
  ScratchDir dir;
  const std::string spill = dir.Path("sort.Run");
  const struct {
    const char* what;
    std::size_t memory;
    int count;
    bool spills;
  } cases[] = {
      {"one run in memory", 1 << 20, 5000, false},
      {"nothing offered", 4096, 0, false},
      {"runs merged in one pass", 512 * 1024, 150000, true},
      {"runs merged in several passes", 4096, 30000, true},
      {"runs of 64 KB merged in several passes", 64 * 1024, 120000, true},
      {"the smallest memory", 1, 500, true},
      // Taken as kMaximumRunMemory: more could not be allocated, nor numbered within a run.
      {"more memory than a run can use", SIZE_MAX, 5000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Entry> offered = Offered(c.count, 7);
    std::vector<Entry> got;
    {
      SortedRuns runs(names, spill, c.memory);
      for (const Entry& e : offered) ASSERT_EQ(runs.Add(e.key, e.value), Result::kOk);
      got = Drain(runs);
      EXPECT_EQ(runs.SpilledRuns() > 0, c.spills) << runs.SpilledRuns();
      EXPECT_TRUE(!c.spills || runs.SpilledRuns() > 2) << runs.SpilledRuns();
      EXPECT_EQ(std::filesystem::exists(spill), c.spills);
    }
    EXPECT_FALSE(std::filesystem::exists(spill));
    ExpectSameEntries(got, Expected(offered));
  }
}

// Keys that only the earlier runs hold and keys that only the later ones hold, interleaved in
// index order, and a tenth of them held by both in other spellings and values: the last pass,
// merged in two halves, must take each key from the half that holds the smaller one. (The
// random words above fall in every run, so that the halves always stand on the same key.)
TEST(SortedRunsTest, KeysOfTheEarlierAndTheLaterRunsInterleave) {
  platform::FolderNames names;
  ScratchDir dir;
  std::mt19937 rng(11);
  std::vector<Entry> offered;
  constexpr int kCount = 120000;
  for (int i = 0; i < kCount; ++i) {
    const unsigned base = static_cast<unsigned>(rng() % 1000);
    const bool later = i >= kCount / 2 && base % 10 != 0;
    const std::string key = "key" + std::to_string(2 * base + (later ? 1 : 0));
    offered.push_back(Entry{RandomCase(key, rng), static_cast<std::int32_t>(rng() % 40) - 10});
  }
  SortedRuns runs(names, dir.Path("halves.Run"), 512 * 1024);
  for (const Entry& e : offered) ASSERT_EQ(runs.Add(e.key, e.value), Result::kOk);
  EXPECT_GE(runs.SpilledRuns(), 4);
  ExpectSameEntries(Drain(runs), Expected(offered));
}

// A key longer than a run reader's share of the memory is read past its buffer.
TEST(SortedRunsTest, KeysLongerThanAReadBufferAndTheLongestKey) {
  platform::FolderNames names;
  ScratchDir dir;
  std::vector<Entry> offered;
  for (int i = 0; i < 12; ++i) {
    offered.push_back(Entry{std::string(6000 + i % 3, static_cast<char>('a' + i % 4)), 12 - i});
    offered.push_back(Entry{"short" + std::to_string(i), i});
  }
  SortedRuns runs(names, dir.Path("long.Run"), 8192);
  for (const Entry& e : offered) ASSERT_EQ(runs.Add(e.key, e.value), Result::kOk);
  EXPECT_GT(runs.SpilledRuns(), 2);
  ExpectSameEntries(Drain(runs), Expected(offered));

  SortedRuns small(names, dir.Path("small.Run"), 8192);
  EXPECT_EQ(small.Add(std::string(kLongestSortedKey, 'k'), 1), Result::kFailed)
      << "more than the memory";
  EXPECT_TRUE(small.Failed());
  SortedRuns large(names, dir.Path("large.Run"), 1 << 17);
  EXPECT_EQ(large.Add(std::string(kLongestSortedKey, 'k'), 1), Result::kOk);
  EXPECT_EQ(large.Add(std::string(kLongestSortedKey + 1, 'k'), 1), Result::kFailed);
}

TEST(SortedRunsTest, ARunThatCannotBeWrittenFailsTheSortAndLeavesNoFile) {
  platform::FolderNames names;
  ScratchDir dir;
  const std::string spill = dir.Path("full.Run");
  for (unsigned strike : {1u, 3u}) {
    SCOPED_TRACE(strike);
    {
      SortedRuns runs(names, spill, 4096);
      platform::InjectFault(platform::Fault::kWrite, strike);
      bool added = true;
      for (const Entry& e : Offered(2000, 3))
        added = added && runs.Add(e.key, e.value) == Result::kOk;
      platform::InjectFault(platform::Fault::kWrite, 0);
      if (added) added = runs.Finish() == Result::kOk;
      EXPECT_FALSE(added);
      EXPECT_TRUE(runs.Failed());
      std::string_view key;
      std::int32_t value = 0;
      EXPECT_EQ(runs.Next(&key, &value), Result::kFailed);
    }
    EXPECT_FALSE(std::filesystem::exists(spill));
  }
  SortedRuns nowhere(names, dir.Path("no/such/folder/x.Run"), 4096);
  bool added = true;
  for (const Entry& e : Offered(2000, 3))
    added = added && nowhere.Add(e.key, e.value) == Result::kOk;
  EXPECT_FALSE(added);
}

}  // namespace
}  // namespace btindex::testing
