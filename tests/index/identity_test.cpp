// The bytes an insertion sequence leaves in the file are part of the format. A small file is worked
// out by hand from the layout listora-idx(1) documents (FILE FORMAT), so that the engine is held to
// the format itself; a long sequence, whose bytes no one can work out by hand, is held to a
// fixture that the engine wrote before the cache and the insert path were reworked, so that a
// change there cannot move a byte of a real index unnoticed. Set LISTORA_WRITE_INDEX_FIXTURE to a
// path to write a new one there, after a deliberate change of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "skip.h"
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
  Engine engine;
  platform::FolderNames names;
  EXPECT_EQ(BtInit(engine, buffers, bufferSize), Result::kOk);
  IndexHandle* handle = BtCreate(engine, names, path, nullptr, 512);
  EXPECT_NE(handle, nullptr);
  Model model;
  for (const Entry& e : InsertSequence()) {
    bool fresh = model.count(e) == 0;
    const Result result = BtInsert(engine, handle, e.key.data(),
                                   static_cast<std::int16_t>(e.key.size()), e.value, true);
    EXPECT_EQ(result, fresh ? Result::kOk : Result::kFailed) << e.key << " " << e.value;
    if (fresh) model.insert(e);
  }
  EXPECT_EQ(FlushAndCheck(engine, handle, path), "");
  EXPECT_EQ(BtClose(engine, handle), Result::kOk);
  ExpectMatchesModel(engine, path, model);
  EXPECT_EQ(BtTerminate(engine), Result::kOk);
  return ReadBytes(path);
}

TEST(IdentityTest, SameInsertionsGiveTheFixtureBytesWhateverTheCacheSize) {
  ScratchDir dir;
  const char* out = std::getenv("LISTORA_WRITE_INDEX_FIXTURE");
  if (out != nullptr) {
    WriteBytes(out, Build(dir.Path("fixture.idx"), 150, 4096));
    LISTORA_SKIP("fixture written to " << out);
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

// Worked by hand, with 64-byte nodes. A new file is its header alone: the node size, zeros, and
// the checksum (the exclusive-or of the header's first twelve 16-bit words) equal to the node
// size. Word/2, word/1 and abc/5 then make one leaf (block 1), root and first and last leaf,
// height 1: abc sorts first, and the two spellings of one key compare equal and go by value, the
// later one sharing the bytes of the one stored first. Descriptors (key offset, length, value)
// follow the leaf's 16-byte header; the keys end at the block's last byte, the first key lowest.
TEST(IdentityTest, ASmallFileHasTheBytesWorkedOutFromTheLayout) {
  auto header = [](std::int16_t root, std::int16_t height, std::uint8_t checksum) {
    std::vector<std::uint8_t> block(64, 0);
    block[0] = 64;                                                                  // node size
    block[2] = block[6] = block[10] = block[14] = static_cast<std::uint8_t>(root);  // root, last
    block[22] = static_cast<std::uint8_t>(height);  // block, first and last leaf; height
    block[24] = checksum;                           // 64, with 1 five times: 64 ^ 1 = 65
    return block;
  };
  const std::vector<std::uint8_t> empty = header(0, 0, 64);
  std::vector<std::uint8_t> oneLeaf = header(1, 1, 65);
  const std::uint8_t leaf[64] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0,   0,   0,  0, 0, 0, 0, 0, 3, 0, 57, 0,  // leaf, no neighbours
      57,   0,    3,    0,    5,   0,   0,  0,                           // abc/5 at 57
      60,   0,    4,    0,    1,   0,   0,  0,  // word/1, sharing the bytes stored for Word
      60,   0,    4,    0,    2,   0,   0,  0,  // Word/2 at 60
      0,    0,    0,    0,    0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0,  // free room, zero
      'a',  'b',  'c',  'W',  'o', 'r', 'd'};
  oneLeaf.insert(oneLeaf.end(), leaf, leaf + sizeof leaf);

  ScratchDir dir;
  const std::string path = dir.Path("small.idx");
  Engine engine;
  platform::FolderNames names;
  ASSERT_EQ(BtInit(engine, 4, 64), Result::kOk);
  IndexHandle* handle = BtCreate(engine, names, path, nullptr, 64);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(BtClose(engine, handle), Result::kOk);
  EXPECT_TRUE(ReadBytes(path) == empty);
  handle = BtOpen(engine, names, path, nullptr);
  ASSERT_NE(handle, nullptr);
  for (const Entry& e : {Entry{"Word", 2}, Entry{"word", 1}, Entry{"abc", 5}}) {
    EXPECT_EQ(BtInsert(engine, handle, e.key.data(), static_cast<std::int16_t>(e.key.size()),
                       e.value, true),
              Result::kOk);
  }
  ASSERT_EQ(BtClose(engine, handle), Result::kOk);
  EXPECT_EQ(BtTerminate(engine), Result::kOk);
  const std::vector<std::uint8_t> written = ReadBytes(path);
  EXPECT_TRUE(written == oneLeaf) << ::testing::PrintToString(written);
}

}  // namespace
}  // namespace btindex::testing
