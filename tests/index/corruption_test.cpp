// Damaged files: the engine refuses them or reads them without reaching outside a block and
// without walking in circles, and the integrity check names what is wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "index_test_util.h"
#include "shared/index/btree.h"
#include "shared/index/layout.h"

namespace btindex::testing {
namespace {

// Damages copies of one sound index file and checks how opening, searching, walking, inserting and
// the integrity check respond. SetUp builds the file and keeps its bytes in good_; a case copies
// them, changes a field or some bytes, writes the copy over path_ and opens it again. Damage to
// the header is refused at the open, while damage to a node comes to light when an operation reads
// that node. Each case closes its handle before the next copy is written over the same path.
constexpr int kNode = 128;
// Enough entries for 128-byte nodes to give a root that is a branch, which the child link test
// asserts before it changes the links.
constexpr int kEntries = 1500;

class CorruptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk);
    std::mt19937 rng(7);
    IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, kNode);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < kEntries; ++i) {
      std::string key(1 + rng() % 20, 'a');
      for (char& c : key) c = static_cast<char>('a' + rng() % 26);
      ASSERT_EQ(BtInsert(engine_, h, key.data(), static_cast<std::int16_t>(key.size()), i, true),
                Result::kOk);
    }
    ASSERT_EQ(BtClose(engine_, h), Result::kOk);
    good_ = ReadBytes(path_);
    header_ = DecodeHeader(good_.data());
  }
  void TearDown() override { EXPECT_EQ(BtTerminate(engine_), Result::kOk); }

  // The Node is a view, not a copy: its setters change `bytes` directly, so the vector must
  // outlive it and must not be reallocated meanwhile. Block 0 is the file header, so nodes start
  // at block 1.
  Node NodeAt(std::vector<std::uint8_t>& bytes, std::int32_t block) {
    return Node(bytes.data() + static_cast<std::size_t>(block) * kNode, kNode);
  }

  // Walks the whole file; returns the last result (kEnd at a clean end, kFailed on a failure). A
  // walk that does not end within the number of entries written is a failure of the test.
  Result Walk(IndexHandle* h, int* steps) {
    std::int32_t value = 0;
    Result result = Result::kOk;
    for (*steps = 0; *steps <= kEntries + 1; ++*steps) {
      result = BtNext(engine_, h, &value);
      if (result != Result::kOk) return result;
      char key[64];
      if (BtGetKey(engine_, h, key, sizeof key) != Result::kOk) return Result::kFailed;
    }
    ADD_FAILURE() << "the walk did not end";
    return result;
  }

  // Opens, searches, walks and inserts into whatever the file now holds, then closes it. A file
  // the engine refuses must say why; one that the check found sound must walk to a clean end
  // through as many entries as the check counted. Reads outside a block are AddressSanitizer's
  // to report: in its builds the cache keeps poisoned bytes between blocks.
  void Exercise(bool sound, std::int64_t entries) {
    IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
    if (h == nullptr) {
      EXPECT_NE(BtErrorKind(engine_), kErrNone) << "a file refused without a reason";
      EXPECT_FALSE(sound) << "a file the check found sound is refused";
      return;
    }
    int steps = 0;
    const Result walked = Walk(h, &steps);
    if (sound) {
      EXPECT_EQ(walked, Result::kEnd) << "a file the check found sound fails to walk";
      EXPECT_EQ(steps, entries);
    } else if (walked == Result::kFailed) {
      EXPECT_NE(BtErrorKind(engine_), kErrNone) << "a walk failed without a reason";
    }
    std::int32_t value = 0;
    for (const char* key : {"a", "m", "zzz", ""}) {
      const Result found =
          BtFind(engine_, h, key, static_cast<std::int16_t>(std::strlen(key)), &value);
      if (found == Result::kFound || found == Result::kGreater) {
        (void)BtNext(engine_, h, &value);
      }
    }
    for (int i = 0; i < 20; ++i) {
      std::string key = "new" + std::to_string(i * 37 % 11);
      if (BtInsert(engine_, h, key.data(), static_cast<std::int16_t>(key.size()), i, true) !=
          Result::kOk) {
        break;
      }
    }
    (void)BtClose(engine_, h);
  }

  Engine engine_;
  platform::FolderNames names_;
  // dir_ must stay declared before path_, whose initializer uses it.
  ScratchDir dir_;
  std::string path_ = dir_.Path("damaged.idx");
  std::vector<std::uint8_t> good_;
  IndexHeader header_;
};

TEST_F(CorruptionTest, HeaderFieldsThatCannotDescribeTheFileAreRefused) {
  struct Case {
    const char* what;
    void (*change)(IndexHeader&);
  } cases[] = {
      {"root past the last block", [](IndexHeader& h) { h.root = h.lastBlock + 5; }},
      {"negative first leaf", [](IndexHeader& h) { h.firstLeaf = -3; }},
      {"height beyond any tree", [](IndexHeader& h) { h.height = 40; }},
      {"node size below the minimum", [](IndexHeader& h) { h.nodeSize = 20; }},
      {"last block short of the file's end", [](IndexHeader& h) { --h.lastBlock; }},
      {"last block past the file's end", [](IndexHeader& h) { ++h.lastBlock; }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good_;
    IndexHeader h = header_;
    c.change(h);
    EncodeHeader(h, bytes.data());  // with a matching checksum
    WriteBytes(path_, bytes);
    EXPECT_EQ(BtOpen(engine_, names_, path_, nullptr), nullptr) << c.what;
    EXPECT_EQ(BtErrorKind(engine_), kErrChecksum) << c.what;
  }
}

TEST_F(CorruptionTest, DamagedNodesGiveExactFailures) {
  std::int32_t firstLeaf = header_.firstLeaf;
  struct Case {
    const char* what;
    void (*change)(Node);
    ErrorKind kind;
  } cases[] = {
      {"count above capacity", [](Node n) { n.SetCount(1000); }, kErrRead},
      {"negative leaf count", [](Node n) { n.SetCount(-1); }, kErrRead},
      {"key offset outside the block", [](Node n) { Put16(n.Entry(0) + kEntryKeyOffset, 5000); },
       kErrRead},
      {"key length past the block", [](Node n) { Put16(n.Entry(0) + kEntryKeyLength, 300); },
       kErrRead},
      {"heap start inside the descriptors", [](Node n) { n.SetHeapStart(17); }, kErrRead},
      {"next leaf outside the file", [](Node n) { n.SetNext(99999); }, kErrRead},
      {"leaf chain running back",
       [](Node n) { n.SetNext(Get32(n.Bytes() + kNodeNext) == 0 ? 0 : 1); }, kErrDamaged},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = good_;
    c.change(NodeAt(bytes, firstLeaf));
    WriteBytes(path_, bytes);
    IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
    ASSERT_NE(h, nullptr) << c.what;
    int steps = 0;
    EXPECT_EQ(Walk(h, &steps), Result::kFailed) << c.what;
    EXPECT_EQ(BtErrorKind(engine_), c.kind) << c.what;
    EXPECT_EQ(BtClose(engine_, h), Result::kOk);
    CheckReport report;
    EXPECT_EQ(CheckIndexFile(names_, path_, nullptr, &report), Result::kFailed) << c.what;
  }
}

TEST_F(CorruptionTest, ChildLinksThatLeadNowhereStopTheSearch) {
  std::vector<std::uint8_t> bytes = good_;
  Node root = NodeAt(bytes, header_.root);
  ASSERT_FALSE(root.IsLeaf());
  // Every child of the root points back at the root: a descent would never reach a leaf.
  root.SetFirstWord(header_.root);
  for (int i = 0; i < root.Count(); ++i) Put32(root.Entry(i) + kEntryChild, header_.root);
  WriteBytes(path_, bytes);
  IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
  std::int32_t value = 0;
  EXPECT_EQ(BtFind(engine_, h, "m", 1, &value), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDamaged);
  EXPECT_EQ(BtInsert(engine_, h, "m", 1, 1, true), Result::kFailed);
  EXPECT_EQ(BtClose(engine_, h), Result::kOk);
  // A child that is a free block.
  bytes = good_;
  Node leaf = NodeAt(bytes, header_.firstLeaf);
  leaf.SetFirstWord(0);
  leaf.SetCount(0);
  WriteBytes(path_, bytes);
  h = BtOpen(engine_, names_, path_, nullptr);
  EXPECT_EQ(BtFind(engine_, h, "", 0, &value), Result::kFailed);
  EXPECT_EQ(BtErrorKind(engine_), kErrDamaged);
  EXPECT_EQ(BtClose(engine_, h), Result::kOk);
}

TEST_F(CorruptionTest, TruncatedFilesAreReadWithoutHarm) {
  for (std::size_t size = kNode; size < good_.size(); size += kNode * 7 + 13) {
    std::vector<std::uint8_t> bytes(good_.begin(), good_.begin() + static_cast<long>(size));
    WriteBytes(path_, bytes);
    CheckReport report;
    EXPECT_EQ(CheckIndexFile(names_, path_, nullptr, &report), Result::kFailed) << size;
    EXPECT_NE(report.problem, "") << size;
    Exercise(false, 0);
  }
}

TEST_F(CorruptionTest, RandomDamageNeverLeadsOutsideABlock) {
  const char* fixed = std::getenv("LISTORA_TEST_SEED");
  unsigned seed = fixed != nullptr ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10))
                                   : static_cast<unsigned>(std::random_device{}());
  std::printf("seed %u (rerun with LISTORA_TEST_SEED=%u)\n", seed, seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::size_t blocks = good_.size() / kNode;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes = good_;
    std::size_t block = 1 + rng() % (blocks - 1);
    if (round % 3 == 0) {
      for (int i = 0; i < kNode; ++i) {
        bytes[block * kNode + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(rng());
      }
    } else {
      // A few bytes of the node header or descriptors, where damage matters most.
      for (int i = 1 + static_cast<int>(rng() % 4); i > 0; --i) {
        bytes[block * kNode + rng() % 48] = static_cast<std::uint8_t>(rng());
      }
    }
    WriteBytes(path_, bytes);
    CheckReport report;
    const bool sound = CheckIndexFile(names_, path_, nullptr, &report) == Result::kOk;
    EXPECT_EQ(report.problem.empty(), sound) << "round " << round << ": " << report.problem;
    Exercise(sound, report.entries);
  }
}

}  // namespace
}  // namespace btindex::testing
