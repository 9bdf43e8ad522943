// Keyword index build and lookup, our index file beside an SQLite table keyed on
// (key COLLATE NOCASE, value) without a rowid, on the same entries in the same run, so that the
// figures are ratios. Entries are shaped like the keyword index: words of 3 to 20 letters drawn
// with a skewed (Zipf-like) frequency, values as FileRefs (area in bits 0-15, file in bits 16-31),
// added area by area and file by file the way the generator adds them.
//
// Usage: bench_index [ENTRIES [DIRECTORY [ROUNDS]]]   (defaults: 2000000 entries, /tmp, 3)
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/index/bulk_build.h"
#include "shared/index/index_api.h"

namespace {

struct Entry {
  std::string key;
  std::int32_t value;
};

constexpr int kVocabulary = 60000;
constexpr int kWordsPerFile = 8;
constexpr int kFilesPerArea = 1500;
constexpr int kLookups = 100000;
constexpr int kWalk = 20;

std::vector<std::string> MakeVocabulary(std::mt19937& rng) {
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < kVocabulary) {
    std::string word(3 + rng() % 18, 'a');
    for (char& c : word) c = static_cast<char>('a' + rng() % 26);
    if (seen.insert(word).second) words.push_back(word);
  }
  return words;
}

// Word ranks with probability proportional to 1 / rank (Zipf, exponent 1).
class Skewed {
 public:
  explicit Skewed(int n) : cumulative_(static_cast<std::size_t>(n)) {
    double sum = 0;
    for (int i = 0; i < n; ++i) cumulative_[static_cast<std::size_t>(i)] = sum += 1.0 / (i + 1);
  }
  int operator()(std::mt19937& rng) const {
    double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rng);
    return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), x) -
                            cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

std::vector<Entry> MakeEntries(int count, const std::vector<std::string>& words,
                               std::mt19937& rng) {
  Skewed pick(kVocabulary);
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (int file = 0; static_cast<int>(entries.size()) < count; ++file) {
    std::int32_t ref = (file % kFilesPerArea) << 16 | (file / kFilesPerArea);
    std::set<int> used;
    for (int w = 0; w < kWordsPerFile && static_cast<int>(entries.size()) < count; ++w) {
      int rank = pick(rng);
      if (!used.insert(rank).second) continue;
      std::string key = words[static_cast<std::size_t>(rank)];
      if (rng() % 4 == 0) key[0] = static_cast<char>(key[0] - 'a' + 'A');  // file names in capitals
      entries.push_back(Entry{key, ref});
    }
  }
  return entries;
}

// Processor seconds (user and system) of this process since `since`, so that other work on the
// machine does not skew the ratios.
double Seconds(std::clock_t since) {
  return static_cast<double>(std::clock() - since) / CLOCKS_PER_SEC;
}

long long FileSize(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<long long>(size);
}

bool Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
  std::fprintf(stderr, "sqlite: %s: %s\n", what, sqlite3_errmsg(db));
  return false;
}

// Through the programs' interface (its default cache), or with `buffers` cache buffers when not 0.
double BuildIndex(const std::string& path, const std::vector<Entry>& entries,
                  std::int16_t buffers) {
  using btindex::Result;
  std::clock_t start = std::clock();
  btindex::Engine engine;
  const Result started = buffers == 0 ? btindex::IndexStartup(engine)
                                      : btindex::BtInit(engine, buffers, btindex::kIndexBlockSize);
  if (started != Result::kOk) return -1;
  platform::FolderNames names;
  btindex::IndexHandle* handle = btindex::IndexCreate(engine, names, path.c_str());
  if (handle == nullptr) return -1;
  for (const Entry& e : entries) {
    if (btindex::IndexAdd(engine, handle, e.key.data(), static_cast<std::int16_t>(e.key.size()),
                          e.value) != Result::kOk) {
      std::fprintf(stderr, "IndexAdd failed for %s %d\n", e.key.c_str(), e.value);
      return -1;
    }
  }
  if (btindex::IndexClose(engine, handle) != Result::kOk ||
      btindex::IndexShutdown(engine) != Result::kOk) {
    return -1;
  }
  return Seconds(start);
}

// As the generator's builders build: the entries sorted in runs of the index memory (spilled
// beside the file when they do not fit) and written bottom-up; the sort is part of the time.
double BuildIndexBulk(const std::string& path, const std::vector<Entry>& entries) {
  std::clock_t start = std::clock();
  platform::FolderNames names;
  btindex::BulkBuild build(names, path, path + ".Tmp", path + ".Run", btindex::IndexSortMemory());
  if (build.Start() != btindex::Result::kOk) return -1;
  for (const Entry& e : entries) build.Add(e.key, e.value);
  if (build.Commit() != btindex::Result::kOk) return -1;
  return Seconds(start);
}

// `cacheSize` as SQLite's cache_size setting: pages when positive, kilobytes when negative. An
// entry given twice is ignored, as our index refuses it. With `sortFirst` the entries go in in
// index order, sorted inside the timed part as our builders sort theirs.
double BuildSqlite(const std::string& path, const std::vector<Entry>& given, int cacheSize,
                   bool sortFirst = false) {
  std::filesystem::remove(path);
  std::clock_t start = std::clock();
  std::vector<Entry> sorted;
  if (sortFirst) {
    sorted = given;
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
      int c = btindex::IndexCompareKeys(a.key.data(), static_cast<std::int16_t>(a.key.size()),
                                        b.key.data(), static_cast<std::int16_t>(b.key.size()));
      return c != 0 ? c < 0 : a.value < b.value;
    });
  }
  const std::vector<Entry>& entries = sortFirst ? sorted : given;
  sqlite3* db = nullptr;
  if (!Check(sqlite3_open(path.c_str(), &db), db, "open")) return -1;
  std::string setup =
      "PRAGMA page_size=4096; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
      "CREATE TABLE entries(key TEXT COLLATE NOCASE, value INTEGER,"
      " PRIMARY KEY (key, value)) WITHOUT ROWID;"
      "BEGIN;";
  setup = "PRAGMA cache_size=" + std::to_string(cacheSize) + ";" + setup;
  if (!Check(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), db, "setup")) return -1;
  sqlite3_stmt* insert = nullptr;
  if (!Check(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO entries VALUES (?1, ?2)", -1, &insert,
                                nullptr),
             db, "prepare")) {
    return -1;
  }
  for (const Entry& e : entries) {
    sqlite3_bind_text(insert, 1, e.key.data(), static_cast<int>(e.key.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, e.value);
    if (!Check(sqlite3_step(insert), db, "insert")) return -1;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (!Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit")) return -1;
  sqlite3_close(db);
  return Seconds(start);
}

// Lower-bound search for each key, then a walk over up to kWalk entries, reading key and value.
double LookupIndex(const std::string& path, const std::vector<std::string>& keys, long long* seen) {
  using btindex::Result;
  std::clock_t start = std::clock();
  btindex::Engine engine;
  if (btindex::IndexStartup(engine) != Result::kOk) return -1;
  platform::FolderNames names;
  btindex::IndexHandle* handle = btindex::IndexOpen(engine, names, path.c_str());
  if (handle == nullptr) return -1;
  char key[btindex::kIndexBlockSize];
  for (const std::string& k : keys) {
    std::int32_t value = 0;
    if (!btindex::OnEntry(btindex::IndexFind(engine, handle, k.c_str(), &value))) continue;
    for (int i = 0; i < kWalk; ++i) {
      if (btindex::IndexGetKey(engine, handle, key, sizeof key - 1) != Result::kOk) break;
      *seen += value + (key[0] | 0x20);  // either letter case of a shared key
      if (i + 1 < kWalk && btindex::IndexNext(engine, handle, &value) != Result::kOk) break;
    }
  }
  (void)btindex::IndexClose(engine, handle);
  (void)btindex::IndexShutdown(engine);
  return Seconds(start);
}

double LookupSqlite(const std::string& path, const std::vector<std::string>& keys,
                    long long* seen) {
  std::clock_t start = std::clock();
  sqlite3* db = nullptr;
  if (!Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open")) {
    return -1;
  }
  sqlite3_stmt* query = nullptr;
  const char* sql =
      "SELECT key, value FROM entries WHERE key >= ?1 COLLATE NOCASE "
      "ORDER BY key COLLATE NOCASE, value LIMIT 20";
  // One read transaction, so that SQLite takes its file lock once, as our reader does.
  if (!Check(sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr), db, "begin")) return -1;
  if (!Check(sqlite3_prepare_v2(db, sql, -1, &query, nullptr), db, "prepare")) return -1;
  for (const std::string& k : keys) {
    sqlite3_bind_text(query, 1, k.data(), static_cast<int>(k.size()), SQLITE_STATIC);
    while (sqlite3_step(query) == SQLITE_ROW) {
      *seen += sqlite3_column_int(query, 1) + (sqlite3_column_text(query, 0)[0] | 0x20);
    }
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 2000000;
  std::string dir = argc > 2 ? argv[2] : "/tmp";
  int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::string ours = dir + "/bench_keywords.idx";
  std::string theirs = dir + "/bench_keywords.sqlite";
  std::mt19937 rng(20261216);
  std::vector<std::string> words = MakeVocabulary(rng);
  std::vector<Entry> entries = MakeEntries(count, words, rng);
  std::vector<std::string> keys;
  Skewed pick(kVocabulary);
  for (int i = 0; i < kLookups; ++i) keys.push_back(words[static_cast<std::size_t>(pick(rng))]);

  std::printf(
      "bench_index: build %d keyword entries (%d-word vocabulary, Zipf), then %d lookups "
      "with %d-entry walks\n",
      count, kVocabulary, kLookups, kWalk);
  // The former cache of the programs (150 buffers) beside SQLite with the same 150 pages, once;
  // today's cache beside SQLite with a 64 MB cache, in alternating rounds, each figure the
  // fastest of its rounds, so that a busy moment of the machine does not decide a ratio.
  double indexSmallBuild = BuildIndex(ours, entries, 150);
  double sqliteSmallBuild = BuildSqlite(theirs, entries, 150);
  // The fastest round counts; a failed run (-1) stays the minimum, so that it shows.
  constexpr double kNone = HUGE_VAL;
  double indexBuild = kNone, bulkBuild = kNone, sqliteBuild = kNone, sqliteSortedBuild = kNone;
  long long indexSize = 0, bulkSize = 0, sqliteSize = 0, sqliteSortedSize = 0;
  for (int round = 0; round < rounds; ++round) {
    indexBuild = std::min(indexBuild, BuildIndex(ours, entries, 0));
    indexSize = FileSize(ours);
    sqliteBuild = std::min(sqliteBuild, BuildSqlite(theirs, entries, -65536));
    sqliteSize = FileSize(theirs);
    bulkBuild = std::min(bulkBuild, BuildIndexBulk(ours, entries));
    bulkSize = FileSize(ours);
    sqliteSortedBuild = std::min(sqliteSortedBuild, BuildSqlite(theirs, entries, -65536, true));
    sqliteSortedSize = FileSize(theirs);
  }
  if (indexBuild < 0 || indexSmallBuild < 0 || sqliteBuild < 0 || sqliteSmallBuild < 0 ||
      bulkBuild < 0 || sqliteSortedBuild < 0) {
    return 1;
  }
  // The lookups run on the files of the last round: ours as the builders build it, SQLite's from
  // the same sorted entries.
  std::printf("%-32s %12s %14s %14s\n", "workload", "seconds", "per second", "file bytes");
  char label[64];
  std::snprintf(label, sizeof label, "build: index, %d buffers", btindex::IndexCacheBuffers());
  std::printf("%-32s %12.3f %14.0f %14lld\n", label, indexBuild, count / indexBuild, indexSize);
  std::printf("%-32s %12.3f %14.0f %14lld\n", "build: index, 150 buffers", indexSmallBuild,
              count / indexSmallBuild, indexSize);
  std::printf("%-32s %12.3f %14.0f %14lld\n", "build: sqlite, 150 pages", sqliteSmallBuild,
              count / sqliteSmallBuild, sqliteSize);
  std::printf("%-32s %12.3f %14.0f %14lld\n", "build: sqlite, 64 MB cache", sqliteBuild,
              count / sqliteBuild, sqliteSize);
  std::printf("%-32s %12.3f %14.0f %14lld\n", "build: index, bulk", bulkBuild, count / bulkBuild,
              bulkSize);
  std::printf("%-32s %12.3f %14.0f %14lld\n", "build: sqlite 64 MB, sorted", sqliteSortedBuild,
              count / sqliteSortedBuild, sqliteSortedSize);
  std::printf("build speed ratio, 150 buffers against 150 pages: %.2f\n",
              sqliteSmallBuild / indexSmallBuild);
  std::printf(
      "build speed ratio (index / sqlite with 64 MB): %.2f (goal 1.5); file size ratio: %.2f "
      "(goal 0.5)\n",
      sqliteBuild / indexBuild, static_cast<double>(indexSize) / static_cast<double>(sqliteSize));

  std::printf(
      "build speed ratio, bulk as the builders build (index / sqlite with 64 MB, given "
      "in the order of the base): %.2f (goal 1.5); against sqlite given the same sorted "
      "order: %.2f\n",
      sqliteBuild / bulkBuild, sqliteSortedBuild / bulkBuild);

  long long seenIndex = 0, seenSqlite = 0;
  double indexLookup = kNone, sqliteLookup = kNone;
  for (int round = 0; round < rounds; ++round) {
    seenIndex = seenSqlite = 0;
    indexLookup = std::min(indexLookup, LookupIndex(ours, keys, &seenIndex));
    sqliteLookup = std::min(sqliteLookup, LookupSqlite(theirs, keys, &seenSqlite));
  }
  if (indexLookup < 0 || sqliteLookup < 0) return 1;
  std::printf("%-32s %12.3f %14.0f\n", "lookup+walk: index", indexLookup, kLookups / indexLookup);
  std::printf("%-32s %12.3f %14.0f\n", "lookup+walk: sqlite", sqliteLookup,
              kLookups / sqliteLookup);
  std::printf("lookup speed ratio (index / sqlite): %.2f (goal 2); same entries read: %s\n",
              sqliteLookup / indexLookup, seenIndex == seenSqlite ? "yes" : "no");
  return 0;
}
