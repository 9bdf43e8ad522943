#include "index_test_util.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>

namespace btindex::testing {

ScratchDir::ScratchDir() {
  std::random_device device;
  dir_ = std::filesystem::temp_directory_path() /
         ("listora-index-" + std::to_string(device()) + "-" + std::to_string(device()));
  std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool EntryOrder::operator()(const Entry& a, const Entry& b) const {
  int c = BtDefaultCompare(a.key.data(), static_cast<std::int16_t>(a.key.size()), b.key.data(),
                           static_cast<std::int16_t>(b.key.size()));
  // Keys the comparison treats as equal fall through to the value, so spellings that compare equal
  // with the same value count as one entry in the model.
  if (c != 0) return c < 0;
  return a.value < b.value;
}

std::vector<Entry> WalkAll(Engine& engine, const std::string& path) {
  platform::FolderNames names;
  std::vector<Entry> entries;
  IndexHandle* walker = BtOpen(engine, names, path, nullptr);
  EXPECT_NE(walker, nullptr) << "kind " << BtErrorKind(engine);
  if (walker == nullptr) return entries;
  std::int32_t value = 0;
  Result result = Result::kOk;
  std::vector<char> key(32768);
  while ((result = BtNext(engine, walker, &value)) == Result::kOk) {
    std::int16_t length = 0;
    EXPECT_EQ(BtKeyLength(engine, walker, &length), Result::kOk);
    EXPECT_EQ(BtGetKey(engine, walker, key.data(), static_cast<std::int16_t>(key.size() - 1)),
              Result::kOk);
    entries.push_back(Entry{std::string(key.data(), static_cast<std::size_t>(length)), value});
  }
  EXPECT_EQ(result, Result::kEnd) << "kind " << BtErrorKind(engine) << " where "
                                  << BtErrorWhere(engine);
  EXPECT_EQ(BtClose(engine, walker), Result::kOk);
  return entries;
}

// Passing leaves whole lands where stepping entry by entry does: the rest of each leaf ends with
// the entry that many steps on, and the next leaf starts right after it. Every other leaf is
// entered one step before its rest is taken, so rests are taken mid-leaf too.
void ExpectLeavesMatchWalk(Engine& engine, const std::string& path,
                           const std::vector<Entry>& walked) {
  platform::FolderNames names;
  IndexHandle* handle = BtOpen(engine, names, path, nullptr);
  ASSERT_NE(handle, nullptr);
  std::vector<char> key(32768);
  std::int32_t value = 0;
  std::size_t at = 0;
  Result result = BtNext(engine, handle, &value);
  for (bool stepFirst = false; result == Result::kOk; stepFirst = !stepFirst) {
    ASSERT_LT(at, walked.size());
    ASSERT_EQ(value, walked[at].value) << "entry " << at;
    if (stepFirst) {
      result = BtNext(engine, handle, &value);
      ++at;
      continue;
    }
    std::int16_t rest = 0, length = 0;
    ASSERT_EQ(BtLeafRest(engine, handle, &rest, key.data(),
                         static_cast<std::int16_t>(key.size() - 1), &length),
              Result::kOk);
    ASSERT_GE(rest, 1);
    at += static_cast<std::size_t>(rest);
    ASSERT_LE(at, walked.size());
    ASSERT_EQ(std::string(key.data(), static_cast<std::size_t>(length)), walked[at - 1].key)
        << "entry " << at - 1;
    result = BtNextLeaf(engine, handle, &value);
  }
  EXPECT_EQ(result, Result::kEnd) << "kind " << BtErrorKind(engine) << " where "
                                  << BtErrorWhere(engine);
  EXPECT_EQ(at, walked.size());
  EXPECT_EQ(BtClose(engine, handle), Result::kOk);
}

// Reads the runs of equal keys a few entries at a time and a leaf at a time: the values copied
// and where the cursor lands after each copy must be those of the walk.
void ExpectRunsMatchWalk(Engine& engine, const std::string& path,
                         const std::vector<Entry>& walked) {
  platform::FolderNames names;
  IndexHandle* handle = BtOpen(engine, names, path, nullptr);
  ASSERT_NE(handle, nullptr);
  const auto sameKey = [&walked](std::size_t a, std::size_t b) {
    return BtDefaultCompare(walked[a].key.data(), static_cast<std::int16_t>(walked[a].key.size()),
                            walked[b].key.data(),
                            static_cast<std::int16_t>(walked[b].key.size())) == 0;
  };
  std::vector<std::int32_t> values(1000);
  int capacity = 1;
  for (std::size_t start = 0; start < walked.size(); capacity = capacity % 7 + 1) {
    std::size_t end = start + 1;
    while (end < walked.size() && sameKey(start, end)) ++end;
    const std::string& key = walked[start].key;
    const auto length = static_cast<std::int16_t>(key.size());
    std::int32_t value = INT32_MIN;
    ASSERT_TRUE(OnEntry(BtFindEntry(engine, handle, key.data(), length, &value)))
        << "entry " << start;
    // Short copies in one run, copies of whole leaves in the next.
    const int wanted = start % 2 == 0 ? capacity : static_cast<int>(values.size());
    std::size_t at = start;
    for (bool same = true; same;) {
      int count = 0;
      const Result result = BtReadRun(engine, handle, key.data(), length, values.data(), wanted,
                                      &count, &value, &same);
      ASSERT_GE(count, 1) << "entry " << at;
      for (int i = 0; i < count; ++i, ++at) {
        ASSERT_LT(at, end) << "run of entry " << start;
        ASSERT_EQ(values[i], walked[at].value) << "entry " << at;
      }
      if (at == walked.size()) {
        ASSERT_EQ(result, Result::kEnd);
        same = false;
      } else {
        ASSERT_EQ(result, Result::kOk) << "entry " << at;
        ASSERT_EQ(value, walked[at].value) << "entry " << at;
        ASSERT_EQ(same, at < end) << "entry " << at;
      }
    }
    ASSERT_EQ(at, end);
    start = end;
  }
  EXPECT_EQ(BtClose(engine, handle), Result::kOk);
}

void ExpectMatchesModel(Engine& engine, const std::string& path, const Model& model) {
  std::vector<Entry> walked = WalkAll(engine, path);
  ASSERT_EQ(walked.size(), model.size());
  auto it = model.begin();
  for (std::size_t i = 0; i < walked.size(); ++i, ++it) {
    const Entry& got = walked[i];
    ASSERT_EQ(BtDefaultCompare(got.key.data(), static_cast<std::int16_t>(got.key.size()),
                               it->key.data(), static_cast<std::int16_t>(it->key.size())),
              0)
        << "entry " << i << " key " << got.key.substr(0, 40) << " expected "
        << it->key.substr(0, 40);
    ASSERT_EQ(got.value, it->value) << "entry " << i;
  }
  ExpectLeavesMatchWalk(engine, path, walked);
  ExpectRunsMatchWalk(engine, path, walked);
}

std::string FlushAndCheck(Engine& engine, IndexHandle* handle, const std::string& path) {
  platform::FolderNames names;
  if (BtFlush(engine, handle) != Result::kOk) return "flush failed";
  CheckReport report;
  if (CheckIndexFile(names, path, nullptr, &report) == Result::kOk) return "";
  return report.problem;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened yields an empty vector, so callers must check the size.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace btindex::testing
