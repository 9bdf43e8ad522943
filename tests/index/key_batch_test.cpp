// Entries collected in batches reach the index in index order, each (key, value) once, whatever
// the order and spelling in which they were offered and however the batches fall.
#include "shared/index/key_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "shared/index/index_api.h"

namespace btindex {
namespace {

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

Entries ReadBack(const std::string& path) {
  Entries entries;
  btindex::IndexHandle* index = btindex::IndexOpen(path.c_str());
  std::int32_t value = 0;
  char key[64];
  while (btindex::IndexNext(index, &value) == 0 && btindex::IndexGetKey(index, key, 63) == 0) {
    entries.emplace_back(key, value);
  }
  btindex::IndexClose(index);
  return entries;
}

TEST(KeyBatchTest, EntersEachEntryOnceInIndexOrderAcrossBatches) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/batch.idx";
  const Entries offered = {{"zip", 7},          {"Arj", 2},   {"ZIP", 7},   {"zip", 3},
                           {"abcdefghijk", 1},  {"abcdefghij", 1},           {"arj", 2},
                           {"abcdefghijK", 0},  {"zip", 7},   {"b", -1}};
  const Entries expected = {{"abcdefghij", 1}, {"abcdefghijk", 0}, {"abcdefghijk", 1},
                            {"Arj", 2},        {"b", -1},          {"zip", 3},
                            {"zip", 7}};
  for (std::size_t capacity : {1u, 3u, 100u}) {
    ASSERT_EQ(btindex::IndexStartup(), 0);
    btindex::IndexHandle* index = btindex::IndexCreate(path.c_str());
    ASSERT_NE(index, nullptr);
    {
      KeyBatch batch(index, capacity);
      for (const auto& [key, value] : offered) batch.Add(key, value);
    }
    ASSERT_EQ(btindex::IndexClose(index), 1);
    Entries read = ReadBack(path);
    btindex::IndexShutdown();
    ASSERT_EQ(read.size(), expected.size()) << capacity;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(btindex::IndexCompareKeys(read[i].first.c_str(),
                                          static_cast<std::int16_t>(read[i].first.size()),
                                          expected[i].first.c_str(),
                                          static_cast<std::int16_t>(expected[i].first.size())),
                0)
          << capacity << " " << i;
      EXPECT_EQ(read[i].second, expected[i].second) << capacity << " " << i;
    }
  }
}

// A block that cannot be written leaves the index incomplete; the builder must learn of it, while
// an entry the index holds already is no failure.
TEST(KeyBatchTest, AnEntryTheIndexRefusesFailsTheBatchAndEndsIt) {
  testsupport::TempDir dir;
  const std::string path = dir.path() + "/batch.idx";
  ASSERT_EQ(btindex::IndexStartup(), 0);
  btindex::IndexHandle* index = btindex::IndexCreate(path.c_str());
  ASSERT_NE(index, nullptr);
  {
    KeyBatch batch(index, 1);
    for (int round = 0; round < 2; ++round) batch.Add("arj", 1);
    batch.Flush();
    EXPECT_FALSE(batch.Failed());
    batch.Add(std::string(5000, 'k'), 2);  // longer than a node can hold
    batch.Add("zip", 3);
    batch.Flush();
    EXPECT_TRUE(batch.Failed());
  }
  ASSERT_EQ(btindex::IndexClose(index), 1);
  EXPECT_EQ(ReadBack(path), (Entries{{"arj", 1}}));
  btindex::IndexShutdown();
}

}  // namespace
}  // namespace btindex
