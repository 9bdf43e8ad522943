// Insertions into damaged files that the open accepts: each one either succeeds or stops with the
// damage kind, without reaching outside a block, without running on, and without growing the
// file. Every file starts sound and gets one small change with a matching header checksum.
#include <gtest/gtest.h>

#include <string>

#include "index_test_util.h"
#include "shared/index/btree.h"
#include "shared/index/layout.h"

namespace btindex::testing {
namespace {

// Sets the 32-bit field at `offset` of `block`, then the header checksum to match.
void Poke32(const std::string& path, int nodeSize, std::int32_t block, int offset,
            std::int32_t value) {
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  Put32(bytes.data() + static_cast<std::size_t>(block) * nodeSize + offset, value);
  EncodeHeader(DecodeHeader(bytes.data()), bytes.data());
  WriteBytes(path, bytes);
}

Node NodeIn(std::vector<std::uint8_t>& bytes, int nodeSize, std::int32_t block) {
  return Node(bytes.data() + static_cast<std::size_t>(block) * nodeSize, nodeSize);
}

class DamagedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk); }
  void TearDown() override { EXPECT_EQ(BtTerminate(engine_), Result::kOk); }

  // A sound file of `count` entries with keys k0000.., inserted in ascending order, or in a
  // scattered order (a stride prime to `count`) that leaves room in most leaves.
  void Build(std::int16_t nodeSize, int count, int stride = 1) {
    nodeSize_ = nodeSize;
    IndexHandle* h = BtCreate(engine_, names_, path_, nullptr, nodeSize);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < count; ++i) ASSERT_EQ(Insert(h, Key(i * stride % count), i), Result::kOk);
    ASSERT_EQ(FlushAndCheck(engine_, h, path_), "");
    ASSERT_EQ(BtClose(engine_, h), Result::kOk);
    bytes_ = ReadBytes(path_);
    header_ = DecodeHeader(bytes_.data());
    ASSERT_GE(header_.height, 2);
  }

  static std::string Key(int i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%04d", i);
    return key;
  }
  Result Insert(IndexHandle* h, const std::string& key, std::int32_t value) {
    return BtInsert(engine_, h, key.data(), static_cast<std::int16_t>(key.size()), value, true);
  }

  // Inserts keys after every key of the file until one insertion fails; returns how many
  // succeeded, at most `limit`.
  int InsertAtTheEndUntilFailure(IndexHandle* h, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (Insert(h, "z" + Key(i), i) != Result::kOk) return i;
    }
    return limit;
  }

  Engine engine_;
  platform::FolderNames names_;
  ScratchDir dir_;
  std::string path_ = dir_.Path("damaged.idx");
  std::int16_t nodeSize_ = 0;
  std::vector<std::uint8_t> bytes_;
  IndexHeader header_;
};

// A free chain that names a live leaf: the allocator must not take (and zero) that leaf. The
// first insertion that needs a block fails, appends nothing, and leaves the leaf as it was.
TEST_F(DamagedWriteTest, FreeChainNamingALiveLeafIsNotTaken) {
  for (std::int16_t nodeSize : {39, 128, 512}) {
    SCOPED_TRACE(nodeSize);
    Build(nodeSize, 300);
    Poke32(path_, nodeSize, 0, kHeaderFreeChain, header_.lastLeaf);
    std::vector<std::uint8_t> damaged = ReadBytes(path_);
    IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
    ASSERT_NE(h, nullptr);
    int added = InsertAtTheEndUntilFailure(h, 2000);
    EXPECT_LT(added, 2000);
    EXPECT_EQ(BtErrorKind(engine_), kErrDamaged);
    EXPECT_EQ(BtClose(engine_, h), Result::kOk);
    std::vector<std::uint8_t> after = ReadBytes(path_);
    ASSERT_EQ(after.size(), damaged.size()) << "no block was appended";
    EXPECT_EQ(NodeIn(after, nodeSize, header_.lastLeaf).Count() > 0, true);
    EXPECT_EQ(WalkAll(engine_, path_).size(), 300u + static_cast<unsigned>(added));
  }
}

// The same damage in a deeper file, naming a branch or a leaf on another level: no split takes
// it, on any level, and no block is appended however many insertions follow.
TEST_F(DamagedWriteTest, FreeChainNamingANodeOnAnyLevelGrowsNothing) {
  Build(39, 600);
  for (std::int32_t live : {header_.root, header_.firstLeaf, header_.lastLeaf - 1}) {
    SCOPED_TRACE(live);
    WriteBytes(path_, bytes_);
    Poke32(path_, nodeSize_, 0, kHeaderFreeChain, live);
    IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 200; ++i) (void)Insert(h, Key(i * 7 % 600) + "x", i);
    EXPECT_EQ(BtClose(engine_, h), Result::kOk);
    EXPECT_EQ(ReadBytes(path_).size(), bytes_.size());
  }
}

// A node that names itself, or a node that does not name it back, as a neighbour: entries are
// never shifted into it. A long key at the end of the damaged leaf makes it overflow while one
// of its short entries would still fit in the false neighbour. The first leaf shifts only to the
// right, the last one only to the left.
TEST_F(DamagedWriteTest, FalseNeighboursAreRefused) {
  Build(128, 400, 191);
  std::int32_t first = header_.firstLeaf, last = header_.lastLeaf;
  std::int32_t secondLast = NodeIn(bytes_, nodeSize_, last).Previous();
  struct Case {
    const char* what;
    std::int32_t block;
    int field;
    std::int32_t value;
  } cases[] = {
      {"left neighbour is the node itself", last, kNodePrevious, last},
      {"left neighbour is not next to the node", last, kNodePrevious, first},
      {"left neighbour is a branch", last, kNodePrevious, header_.root},
      {"right neighbour is the node itself", first, kNodeNext, first},
      {"right neighbour does not link back", first, kNodeNext, secondLast},
  };
  const std::string tail(60, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node leaf = NodeIn(bytes_, nodeSize_, c.block);
    int free = leaf.Room() - leaf.Used(0, leaf.Count() - 1);
    ASSERT_GE(free, kLeafEntryBytes + 5);
    ASSERT_LT(free, kLeafEntryBytes + 5 + static_cast<int>(tail.size()));
    WriteBytes(path_, bytes_);
    Poke32(path_, nodeSize_, c.block, c.field, c.value);
    std::string lastKey(leaf.Key(leaf.Count() - 1),
                        static_cast<std::size_t>(leaf.KeyLength(leaf.Count() - 1)));
    IndexHandle* h = BtOpen(engine_, names_, path_, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Insert(h, lastKey + tail, 0), Result::kFailed);
    EXPECT_EQ(BtErrorKind(engine_), kErrDamaged);
    EXPECT_EQ(BtClose(engine_, h), Result::kOk);
  }
}

}  // namespace
}  // namespace btindex::testing
