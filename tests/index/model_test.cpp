// Long seeded insertion sequences against a std::multiset under the same order, in files with
// small nodes so that trees get deep and every shift and split path runs. After each batch the
// file is flushed, checked, and walked; cursors and saved positions of other handles on the
// same file must still name the entries they were put on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "index_test_util.h"
#include "platform/platform.h"
#include "shared/index/btree.h"
#include "shared/index/bulk_load.h"

namespace btindex::testing {
namespace {

enum class Keys { kAscending, kDescending, kRandom, kOneWordManyCases, kLong, kVocabulary };

struct Workload {
  const char* name;
  std::int16_t nodeSize;
  Keys keys;
  int count;
  int maxKeyLength;  // 0: the longest key the node size allows
  int batch;
  unsigned seed = 0;  // 0: a new seed each run
  int bulk = 0;       // entries written bottom-up into the file before the insertions
};

std::string RandomCase(std::string word, std::mt19937& rng) {
  for (char& c : word) {
    if (rng() & 1) c = static_cast<char>(c - 'a' + 'A');
  }
  return word;
}

// Lengths cluster near the longest allowed key, so nodes hold few entries and overflow often.
int KeyLength(std::mt19937& rng, int longest) {
  switch (rng() % 4) {
    case 0: return 1 + static_cast<int>(rng() % 3);
    case 1: return longest - static_cast<int>(rng() % 3);
    default: return 1 + static_cast<int>(rng() % static_cast<unsigned>(longest));
  }
}

Entry MakeEntry(const Workload& w, int i, int longest, std::mt19937& rng) {
  char text[32];
  switch (w.keys) {
    case Keys::kAscending:
      std::snprintf(text, sizeof text, "key%07d", i);
      return Entry{text, i % 5};
    case Keys::kDescending:
      std::snprintf(text, sizeof text, "key%07d", w.count - i);
      return Entry{text, -(i % 5)};
    case Keys::kRandom: {
      std::string key(static_cast<std::size_t>(1 + rng() % static_cast<unsigned>(longest)), 'a');
      for (char& c : key) c = "abcXYZ019\xe9"[rng() % 10];
      return Entry{key, static_cast<std::int32_t>(rng())};
    }
    case Keys::kOneWordManyCases:
      return Entry{RandomCase("keyword", rng), static_cast<std::int32_t>(rng() % 4000) - 2000};
    case Keys::kLong: {
      std::string key(static_cast<std::size_t>(KeyLength(rng, longest)), 'q');
      for (std::size_t j = 0; j < 4 && j < key.size(); ++j) key[j] = "abAB"[rng() % 4];
      return Entry{key, static_cast<std::int32_t>(rng() % 50)};
    }
    case Keys::kVocabulary: {
      static const char* const kWords[] = {"zip", "dos",    "os2",     "game", "util",    "a",
                                           "",    "viewer", "archive", "bbs",  "maximus", "text"};
      std::string word = kWords[rng() % 12];
      return Entry{RandomCase(word, rng), static_cast<std::int32_t>(rng() % 300)};
    }
  }
  return Entry{};
}

// A handle parked on one entry, and one whose saved position names another.
struct Watcher {
  IndexHandle* cursorHandle = nullptr;
  Entry cursorEntry;
  IndexHandle* savedHandle = nullptr;
  Entry savedEntry;
};

void ExpectKeyUnderCursor(Engine& engine, IndexHandle* handle, const Entry& entry) {
  std::int16_t length = 0;
  ASSERT_EQ(BtKeyLength(engine, handle, &length), Result::kOk);
  std::string key(static_cast<std::size_t>(length) + 1, '\0');
  ASSERT_EQ(BtGetKey(engine, handle, key.data(), static_cast<std::int16_t>(key.size())),
            Result::kOk);
  key.resize(static_cast<std::size_t>(length));
  EXPECT_EQ(BtDefaultCompare(key.data(), length, entry.key.data(),
                             static_cast<std::int16_t>(entry.key.size())),
            0);
}

void Park(Engine& engine, Watcher& w, const Model& model, std::mt19937& rng) {
  auto pick = [&] {
    auto it = model.begin();
    std::advance(it, static_cast<long>(rng() % model.size()));
    return *it;
  };
  w.cursorEntry = pick();
  std::int32_t value = w.cursorEntry.value;
  ASSERT_EQ(BtFindEntry(engine, w.cursorHandle, w.cursorEntry.key.data(),
                        static_cast<std::int16_t>(w.cursorEntry.key.size()), &value),
            Result::kFound);
  w.savedEntry = pick();
  value = w.savedEntry.value;
  ASSERT_EQ(BtFindEntry(engine, w.savedHandle, w.savedEntry.key.data(),
                        static_cast<std::int16_t>(w.savedEntry.key.size()), &value),
            Result::kFound);
  ASSERT_EQ(BtSavePosition(engine, w.savedHandle), Result::kOk);
  ASSERT_NE(BtFind(engine, w.savedHandle, "", 0, &value),
            Result::kFailed);  // the cursor steps away
}

void ExpectParked(Engine& engine, Watcher& w) {
  // The cursor's own entry: save it, read it back through the saved position, and compare.
  ExpectKeyUnderCursor(engine, w.cursorHandle, w.cursorEntry);
  ASSERT_EQ(BtSavePosition(engine, w.cursorHandle), Result::kOk);
  std::int32_t value = 0;
  ASSERT_EQ(BtRestorePosition(engine, w.cursorHandle, &value), Result::kOk);
  EXPECT_EQ(value, w.cursorEntry.value);
  ASSERT_EQ(BtRestorePosition(engine, w.savedHandle, &value), Result::kOk);
  EXPECT_EQ(value, w.savedEntry.value);
  ExpectKeyUnderCursor(engine, w.savedHandle, w.savedEntry);
}

class ModelTest : public ::testing::TestWithParam<Workload> {
 protected:
  void SetUp() override { ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk); }
  void TearDown() override { EXPECT_EQ(BtTerminate(engine_), Result::kOk); }
  Engine engine_;
  platform::FolderNames names_;
  ScratchDir dir_;
};

unsigned Seed(const Workload& w) {
  const char* fixed = std::getenv("LISTORA_TEST_SEED");
  if (fixed != nullptr) return static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  return w.seed != 0 ? w.seed : static_cast<unsigned>(std::random_device{}());
}

// The first `w.bulk` entries of the workload, written bottom-up into a new file, and the model.
void WriteBulk(const Workload& w, int longest, std::mt19937& rng, const std::string& path,
               Model& model) {
  for (int i = 0; i < w.bulk; ++i) {
    Entry e = MakeEntry(w, i, longest, rng);
    if (model.count(e) == 0) model.insert(e);
  }
  platform::FolderNames names;
  platform::File file = platform::CreateOrReplace(names, path);
  ASSERT_TRUE(file.IsOpen());
  BulkLoad load(file, w.nodeSize);
  for (const Entry& e : model) {
    ASSERT_EQ(load.Add(e.key.data(), static_cast<std::int16_t>(e.key.size()), e.value),
              Result::kOk);
  }
  ASSERT_EQ(load.Finish(), Result::kOk);
  ASSERT_TRUE(file.Close());
}

TEST_P(ModelTest, WalkMatchesModelAfterEveryBatch) {
  const Workload& w = GetParam();
  unsigned seed = Seed(w);
  std::printf("workload %s seed %u (rerun with LISTORA_TEST_SEED=%u)\n", w.name, seed, seed);
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  std::mt19937 rng(seed);
  std::string path = dir_.Path("model.idx");
  int longest = w.maxKeyLength != 0 ? w.maxKeyLength : w.nodeSize - 28;
  Model model;
  if (w.bulk > 0) {
    ASSERT_NO_FATAL_FAILURE(WriteBulk(w, longest, rng, path, model));
  }
  IndexHandle* writer = w.bulk > 0 ? BtOpen(engine_, names_, path, nullptr)
                                   : BtCreate(engine_, names_, path, nullptr, w.nodeSize);
  ASSERT_NE(writer, nullptr);
  if (w.bulk > 0) {
    ASSERT_EQ(FlushAndCheck(engine_, writer, path), "") << "as written";
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(engine_, path, model));
  }
  Watcher watcher{
      BtOpen(engine_, names_, path, nullptr), {}, BtOpen(engine_, names_, path, nullptr), {}};
  ASSERT_NE(watcher.cursorHandle, nullptr);
  ASSERT_NE(watcher.savedHandle, nullptr);
  if (w.bulk > 0) {
    ASSERT_NO_FATAL_FAILURE(Park(engine_, watcher, model, rng));
  }
  for (int i = w.bulk; i < w.count; ++i) {
    Entry e = MakeEntry(w, i, longest, rng);
    const Result result = BtInsert(engine_, writer, e.key.data(),
                                   static_cast<std::int16_t>(e.key.size()), e.value, true);
    if (model.count(e) != 0) {
      ASSERT_EQ(result, Result::kFailed) << "entry " << i;
      ASSERT_EQ(BtErrorKind(engine_), kErrDuplicateEntry);
    } else {
      ASSERT_EQ(result, Result::kOk) << "entry " << i << " kind " << BtErrorKind(engine_)
                                     << " where " << BtErrorWhere(engine_);
      model.insert(e);
    }
    if ((i + 1) % w.batch == 0 || i + 1 == w.count) {
      if (i + 1 > w.batch || w.bulk > 0) ExpectParked(engine_, watcher);
      ASSERT_EQ(FlushAndCheck(engine_, writer, path), "") << "after entry " << i;
      ASSERT_NO_FATAL_FAILURE(ExpectMatchesModel(engine_, path, model));
      Park(engine_, watcher, model, rng);
    }
  }
}

const Workload kWorkloads[] = {
    {"ascending_64", 64, Keys::kAscending, 3000, 0, 500},
    {"descending_64", 64, Keys::kDescending, 3000, 0, 500},
    {"random_64", 64, Keys::kRandom, 3000, 0, 300},
    {"random_128", 128, Keys::kRandom, 4000, 0, 400},
    {"one_word_many_cases_64", 64, Keys::kOneWordManyCases, 3000, 0, 300},
    {"one_word_many_cases_512", 512, Keys::kOneWordManyCases, 5000, 0, 1000},
    {"long_keys_128", 128, Keys::kLong, 3000, 0, 300},
    {"long_keys_512", 512, Keys::kLong, 3000, 0, 300},
    {"long_keys_4096", 4096, Keys::kLong, 3000, 4068, 300},
    {"vocabulary_128", 128, Keys::kVocabulary, 3000, 0, 500},
    {"ascending_4096", 4096, Keys::kAscending, 20000, 0, 5000},
    // Known to make a separator repair name a parent slot past the parent's count, after the
    // branch it fills has shifted twice: the removal must leave the parent alone.
    {"random_128_stale_parent_slot", 128, Keys::kRandom, 1200, 0, 400, 2},
    // Searches, walks and insertions into files written bottom-up, whose nodes are full.
    {"bulk_random_39", 39, Keys::kRandom, 2000, 0, 200, 0, 1000},
    {"bulk_random_64", 64, Keys::kRandom, 3000, 0, 300, 0, 1500},
    {"bulk_one_word_many_cases_64", 64, Keys::kOneWordManyCases, 3000, 0, 300, 0, 1500},
    {"bulk_long_keys_128", 128, Keys::kLong, 3000, 0, 300, 0, 1500},
    {"bulk_vocabulary_512", 512, Keys::kVocabulary, 6000, 0, 500, 0, 4000},
    {"bulk_long_keys_4096", 4096, Keys::kLong, 2000, 4068, 250, 0, 1000},
    {"bulk_ascending_4096", 4096, Keys::kAscending, 20000, 0, 5000, 0, 10000},
    {"bulk_descending_4096", 4096, Keys::kDescending, 20000, 0, 5000, 0, 10000},
};

INSTANTIATE_TEST_SUITE_P(Workloads, ModelTest, ::testing::ValuesIn(kWorkloads),
                         [](const ::testing::TestParamInfo<Workload>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace btindex::testing
