// The bytes an insertion sequence leaves in the file are part of the format: changes to the cache
// or the insert path must leave them exactly as they were. The fixture was written by the engine
// before those changes; set LISTORA_WRITE_INDEX_FIXTURE to a path to write a new one there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "shared/index/btree.h"

namespace btindex::testing {
namespace {

// A fixed generator, so that the sequence is the same on every platform and library.
class Lcg {
 public:
  std::uint32_t operator()() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }

 private:
  std::uint64_t state_ = 10;
};

std::string Word(Lcg& rng, int minLength, int maxLength) {
  std::string word(static_cast<std::size_t>(minLength + rng() % (maxLength - minLength + 1)), 'a');
  for (char& c : word) c = static_cast<char>((rng() % 5 == 0 ? 'A' : 'a') + rng() % 26);
  return word;
}

void SortInIndexOrder(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(), EntryOrder{});
}

// Random insertions over a small vocabulary (so keys repeat in every case mix), batches sorted
// the way the index builders sort them, long keys that make branches shift and split, and a
// long run of one key with falling and negative values, and entries given twice.
std::vector<Entry> InsertSequence() {
  Lcg rng;
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 300; ++i) vocabulary.push_back(Word(rng, 3, 20));
  std::vector<Entry> sequence;
  for (int i = 0; i < 1500; ++i) {
    sequence.push_back({vocabulary[rng() % vocabulary.size()], static_cast<std::int32_t>(i)});
  }
  for (int batch = 0; batch < 3; ++batch) {
    std::vector<Entry> sorted;
    for (int i = 0; i < 500; ++i) {
      std::int32_t value = static_cast<std::int32_t>(rng() % 100000) - 50000;
      sorted.push_back({i % 3 == 0 ? Word(rng, 3, 12) : vocabulary[rng() % 300], value});
    }
    SortInIndexOrder(sorted);
    sequence.insert(sequence.end(), sorted.begin(), sorted.end());
  }
  for (int i = 0; i < 200; ++i) {
    sequence.push_back({Word(rng, 40, 120), static_cast<std::int32_t>(i)});
  }
  for (int i = 0; i < 300; ++i) sequence.push_back({i % 2 ? "RUN" : "run", 150 - i});
  for (int i = 0; i < 50; ++i) {  // entries already there, refused
    Entry again = sequence[rng() % 1500];
    again.key[0] = static_cast<char>(again.key[0] ^ 0x20);
    sequence.push_back(again);
  }
  return sequence;
}

std::vector<std::uint8_t> Build(const std::string& path, std::int16_t buffers,
                                std::int16_t bufferSize) {
  EXPECT_EQ(BtInit(buffers, bufferSize), 1);
  IndexHandle* handle = BtCreate(path, nullptr, 512);
  EXPECT_NE(handle, nullptr);
  Model model;
  for (const Entry& e : InsertSequence()) {
    bool fresh = model.count(e) == 0;
    int result =
        BtInsert(handle, e.key.data(), static_cast<std::int16_t>(e.key.size()), e.value, true);
    EXPECT_EQ(result, fresh ? 1 : -1) << e.key << " " << e.value;
    if (fresh) model.insert(e);
  }
  EXPECT_EQ(FlushAndCheck(handle, path), "");
  EXPECT_EQ(BtClose(handle), 1);
  ExpectMatchesModel(path, model);
  EXPECT_EQ(BtTerminate(), 1);
  return ReadBytes(path);
}

TEST(IdentityTest, SameInsertionsGiveTheFixtureBytesWhateverTheCacheSize) {
  ScratchDir dir;
  const char* out = std::getenv("LISTORA_WRITE_INDEX_FIXTURE");
  if (out != nullptr) {
    WriteBytes(out, Build(dir.Path("fixture.idx"), 150, 4096));
    GTEST_SKIP() << "fixture written to " << out;
  }
  std::vector<std::uint8_t> fixture = ReadBytes(INDEX_FIXTURE_DIR "/insert_sequence.idx");
  ASSERT_GT(fixture.size(), 4096U);
  struct CacheShape {
    std::int16_t buffers;
    std::int16_t bufferSize;
  };
  for (CacheShape shape : {CacheShape{4, 512}, CacheShape{150, 4096}, CacheShape{4096, 4096}}) {
    SCOPED_TRACE(shape.buffers);
    EXPECT_TRUE(Build(dir.Path("built.idx"), shape.buffers, shape.bufferSize) == fixture);
  }
}

}  // namespace
}  // namespace btindex::testing
