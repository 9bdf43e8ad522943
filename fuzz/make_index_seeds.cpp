// Writes the index target's seed inputs into a folder: sound files of a few shapes, and the
// damaged files behind the write-path faults that fuzzing once found, each with the insertions
// that reached the fault. Run it to renew fuzz/corpus/index after a change of the input format.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared/index/btree.h"
#include "shared/index/layout.h"

namespace {

using btindex::IndexHandle;

constexpr std::uint8_t kResealHeader = 1;
constexpr std::uint8_t kNoDuplicates = 4;

struct Op {
  std::string key;
  std::int16_t value;
};

std::string gDir;
const std::string kScratch = "/tmp/listora-index-seed.idx";

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Each file is built by an engine of its own.
bool Build(std::int16_t nodeSize, const std::vector<Op>& entries) {
  btindex::Engine engine;
  if (btindex::BtInit(engine, 150, 4096) != btindex::Result::kOk) return false;
  platform::FolderNames names;
  IndexHandle* h = btindex::BtCreate(engine, names, kScratch, nullptr, nodeSize);
  if (h == nullptr) return false;
  for (const Op& e : entries) {
    if (btindex::BtInsert(engine, h, e.key.data(), static_cast<std::int16_t>(e.key.size()), e.value,
                          true) != btindex::Result::kOk) {
      return false;
    }
  }
  return btindex::BtClose(engine, h) == btindex::Result::kOk;
}

// The input format of the index target: flags, operation length, operations, file.
bool Write(const std::string& name, std::uint8_t flags, const std::vector<Op>& ops,
           const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> bytes{flags, 0, 0};
  for (const Op& op : ops) {
    bytes.push_back(static_cast<std::uint8_t>(op.key.size()));
    bytes.insert(bytes.end(), op.key.begin(), op.key.end());
    bytes.push_back(static_cast<std::uint8_t>(op.value));
    bytes.push_back(static_cast<std::uint8_t>(op.value >> 8));
  }
  std::size_t opsLength = bytes.size() - 3;
  bytes[1] = static_cast<std::uint8_t>(opsLength);
  bytes[2] = static_cast<std::uint8_t>(opsLength >> 8);
  bytes.insert(bytes.end(), image.begin(), image.end());
  std::ofstream out(gDir + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

std::vector<Op> Numbered(const char* format, int count, int stride = 1) {
  std::vector<Op> ops;
  for (int i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, format, i * stride % count);
    ops.push_back(Op{key, static_cast<std::int16_t>(i % 7 - 3)});
  }
  return ops;
}

void Set32(std::vector<std::uint8_t>& image, int nodeSize, std::int32_t block, int offset,
           std::int32_t value) {
  btindex::Put32(image.data() + static_cast<std::size_t>(block) * nodeSize + offset, value);
}

btindex::Node NodeAt(std::vector<std::uint8_t>& image, int nodeSize, std::int32_t block) {
  return btindex::Node(image.data() + static_cast<std::size_t>(block) * nodeSize, nodeSize);
}

bool SoundSeeds() {
  if (!Build(64, {})) return false;
  if (!Write("sound-empty-64", 0, Numbered("w%d", 12), ReadFile(kScratch))) return false;
  if (!Build(64, Numbered("key%03d", 40, 7))) return false;
  if (!Write("sound-scattered-64", 0, Numbered("key%03dx", 10, 3), ReadFile(kScratch))) {
    return false;
  }
  if (!Build(39, Numbered("%03d", 120))) return false;
  if (!Write("sound-deep-39", 0, Numbered("%02d5", 20, 3), ReadFile(kScratch))) return false;
  std::vector<Op> cases;
  for (int i = 0; i < 60; ++i) {
    cases.push_back(Op{i % 2 ? "Same" : "sAME", static_cast<std::int16_t>(i)});
  }
  if (!Build(128, cases)) return false;
  return Write("sound-one-key-128", kNoDuplicates, {{"same", 100}, {"samf", 1}, {"SAMD", 2}},
               ReadFile(kScratch));
}

// A free chain that names a live leaf, with insertions that split that leaf: the allocator
// zeroed the leaf while splitting it and the split read before its start.
bool FreeChainSeeds() {
  if (!Build(64, Numbered("k%03d", 60))) return false;
  std::vector<std::uint8_t> image = ReadFile(kScratch);
  btindex::IndexHeader h = btindex::DecodeHeader(image.data());
  btindex::Put32(image.data() + btindex::kHeaderFreeChain, h.lastLeaf);
  if (!Write("finding-free-chain-names-a-leaf", kResealHeader, Numbered("k1%02d", 30), image)) {
    return false;
  }
  // The same damage with the smallest nodes and a deeper tree, where the separator repair once
  // ran on and on; the fuzzer mutates from here.
  if (!Build(39, Numbered("%03d", 150))) return false;
  image = ReadFile(kScratch);
  h = btindex::DecodeHeader(image.data());
  btindex::Put32(image.data() + btindex::kHeaderFreeChain, h.firstLeaf);
  return Write("damaged-free-chain-names-a-leaf-39", kResealHeader, Numbered("%02d7", 80, 13),
               image);
}

// True when a branch of the file has `block` as a child other than its leftmost.
bool HasLeftSibling(std::vector<std::uint8_t>& image, int nodeSize, std::int32_t block) {
  for (std::size_t b = 1; b < image.size() / nodeSize; ++b) {
    btindex::Node node = NodeAt(image, nodeSize, static_cast<std::int32_t>(b));
    if (node.IsLeaf()) continue;
    for (int i = 0; i < node.Count(); ++i) {
      if (node.Child(i) == block) return true;
    }
  }
  return false;
}

// A leaf that names itself as its left neighbour. Keys of 36 bytes take a 64-byte leaf each, so
// the last leaf holds just the short keys yyyy and z; a long key after them makes that leaf
// shift yyyy "into its left neighbour": onto its own bytes, where the longer key overlaps the
// shorter one. Only a leaf with a left sibling shifts left, so the number of long keys is the
// first that gives the last leaf one.
bool SelfNeighbourSeed() {
  for (int longKeys = 2; longKeys < 40; ++longKeys) {
    std::vector<Op> entries;
    for (int i = 0; i < longKeys; ++i) {
      entries.push_back(Op{"a" + std::string(32, 'a') + std::to_string(100 + i), 0});
    }
    entries.push_back(Op{"yyyy", 0});
    entries.push_back(Op{"z", 0});
    if (!Build(64, entries)) return false;
    std::vector<std::uint8_t> image = ReadFile(kScratch);
    btindex::IndexHeader h = btindex::DecodeHeader(image.data());
    btindex::Node last = NodeAt(image, 64, h.lastLeaf);
    if (last.Count() != 2 || last.KeyLength(0) != 4 || !HasLeftSibling(image, 64, h.lastLeaf)) {
      continue;
    }
    Set32(image, 64, h.lastLeaf, btindex::kNodePrevious, h.lastLeaf);
    return Write("finding-leaf-is-its-own-neighbour", 0, {{"z" + std::string(35, 'z'), 1}}, image);
  }
  return false;
}

// Without duplicates, (b, -5) went in beside (b, 10) at the start of the next leaf.
bool DuplicateSeed() {
  if (!Build(39, {{"a", 0}, {"b", 10}, {"c", 0}})) return false;
  return Write("finding-duplicate-in-next-leaf", kNoDuplicates, {{"b", -5}, {"B", 11}},
               ReadFile(kScratch));
}

// A header whose last block is short of the file's end.
bool LengthSeed() {
  if (!Build(64, Numbered("k%02d", 20))) return false;
  std::vector<std::uint8_t> image = ReadFile(kScratch);
  image.resize(image.size() + 64, 0);
  return Write("finding-file-longer-than-its-header", 0, Numbered("k%02dq", 10), image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  gDir = argv[1];
  bool ok =
      SoundSeeds() && FreeChainSeeds() && SelfNeighbourSeed() && DuplicateSeed() && LengthSeed();
  std::remove(kScratch.c_str());
  if (!ok) std::fprintf(stderr, "a seed could not be made\n");
  return ok ? 0 : 1;
}
