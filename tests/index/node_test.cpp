// Byte-level fixtures for the steps inside one node: placing keys, sharing them, and removing
// entries, including the cases where an empty key sits at its neighbour's offset and where a
// removal names a slot the node does not have.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/index/engine.h"

namespace btindex::testing {
namespace {

constexpr int kSize = 128;

class NodeTest : public ::testing::Test {
 protected:
  NodeTest() : node_(bytes_.data(), kSize) {
    InitLeaf(node_, 0, 0);
    file_.engine = &engine_;
    handle_.file = &file_;
  }
  void Add(const char* key, std::int32_t value, int slot) {
    InsertRequest r{key, static_cast<std::int16_t>(std::strlen(key)), value, true, 0};
    ASSERT_EQ(Place(&handle_, r, 1, node_, slot), Result::kOk);
  }
  std::string KeyAt(int i) const {
    return std::string(node_.Key(i), static_cast<std::size_t>(node_.KeyLength(i)));
  }
  void ExpectPackedAndZeroed() const {
    EXPECT_TRUE(NodeIsSound(node_, 1));
    for (int i = kNodeHeaderBytes + node_.Count() * kLeafEntryBytes; i < node_.HeapStart(); ++i) {
      ASSERT_EQ(bytes_[static_cast<std::size_t>(i)], 0) << "gap byte " << i;
    }
  }
  std::vector<std::uint8_t> bytes_ = std::vector<std::uint8_t>(kSize, 0);
  Node node_;
  Engine engine_;
  platform::FolderNames names_;
  IndexFile file_;
  IndexHandle handle_;
};

TEST_F(NodeTest, EqualKeysShareBytesAndKeepTheFirstSpelling) {
  Add("word", 5, 0);
  Add("WORD", 6, 1);
  Add("Word", 4, 0);
  ASSERT_EQ(node_.Count(), 3);
  EXPECT_EQ(node_.HeapStart(), kSize - 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(KeyAt(i), "word");
  ExpectPackedAndZeroed();
}

TEST_F(NodeTest, RemovingAKeyBesideAnEmptyKeyAtTheSameOffsetFreesItsBytes) {
  Add("ab", 1, 0);
  Add("cd", 2, 1);
  Add("", 0, 0);  // placed at the offset of "ab", sharing nothing
  ASSERT_EQ(node_.KeyOffset(0), node_.KeyOffset(1));
  RemoveEntry(&file_, 1, node_, 1, 0, 0);
  ASSERT_EQ(node_.Count(), 2);
  EXPECT_EQ(node_.HeapStart(), kSize - 2);
  EXPECT_EQ(KeyAt(0), "");
  EXPECT_EQ(KeyAt(1), "cd");
  ExpectPackedAndZeroed();
}

TEST_F(NodeTest, RemovingOneOfTwoSharersKeepsTheBytes) {
  Add("x", 1, 0);
  Add("key", 1, 1);
  Add("KEY", 2, 2);
  RemoveEntry(&file_, 1, node_, 1, 0, 0);
  EXPECT_EQ(KeyAt(1), "key");
  EXPECT_EQ(node_.HeapStart(), kSize - 4);
  RemoveEntry(&file_, 1, node_, 1, 0, 0);
  EXPECT_EQ(node_.HeapStart(), kSize - 1);
  ExpectPackedAndZeroed();
}

TEST_F(NodeTest, SlotsOutsideTheNodeNameNothingToRemove) {
  Add("a", 1, 0);
  Add("b", 2, 1);
  std::vector<std::uint8_t> before = bytes_;
  for (int slot : {2, 3, 100, -1, -2}) {
    RemoveEntry(&file_, 1, node_, slot, 0, 0);
    EXPECT_EQ(bytes_, before) << "slot " << slot;
  }
}

TEST_F(NodeTest, BranchLosesItsLeftmostChildThenItsLast) {
  InitBranch(node_, 7, 0, 0);
  node_.SetCount(0);
  InsertRequest r{"m", 1, 3, true, 8};
  ASSERT_EQ(Place(&handle_, r, 1, node_, 0), Result::kOk);
  RemoveEntry(&file_, 1, node_, -1, 0, 0);  // child 8 becomes the leftmost, its key goes
  EXPECT_EQ(node_.FirstWord(), 8);
  EXPECT_EQ(node_.Count(), 0);
  EXPECT_EQ(node_.HeapStart(), kSize);
  RemoveEntry(&file_, 1, node_, -1, 0, 0);
  EXPECT_EQ(node_.Count(), -1);
}

}  // namespace
}  // namespace btindex::testing
