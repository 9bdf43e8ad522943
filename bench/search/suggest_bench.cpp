// Keyword suggestions on a generated base (bench/search/suggest.sh makes it): the whole answer of
// a resident search process (SearchProcess kept, one SearchRequest per answer, as under FastCGI),
// the count on its own, a count entry by entry as a walk would make it (what the leaf-at-a-time
// count saves), and SQLite's answer to the same question over the same entries, an indexed table
// of (key, file) grouped by key. Each workload is named after the prefix it completes.
// Environment: LISTORA_INI and LISTORA_DRIVES of the base; SUGGEST_SQLITE, the SQLite file of the
// entries (made on the first run).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/suggest.h"
#include "shared/index/index_api.h"

namespace {

const char* const kPrefixes[] = {"s", "d", "li", "sha", "lib", "zip", "qu"};

// One answer of the process to the query, as a resident server gives it: the process is
// refreshed (its few stats), the request made, answered and gone.
std::string Answer(search::SearchProcess& process, const std::string& query) {
  const platform::ByteSink errors = platform::StandardError();
  platform::FolderNames names(errors);
  search::RefreshSearchProcess(process, "sorvind", names, errors);
  std::string answer;
  auto request = std::make_unique<search::SearchRequest>(
      process, [&answer](std::string_view part) { answer.append(part); }, errors);
  const int code = search::AnswerSearchRequest(*request, [&query](const char* name) {
    const std::string_view wanted(name);
    return wanted == "REQUEST_METHOD" ? "GET" : wanted == "QUERY_STRING" ? query.c_str() : nullptr;
  });
  benchmark::DoNotOptimize(code);
  return answer;
}

search::SearchProcess& Process() {
  // One process for every workload, as a resident server keeps it; its first answer starts the
  // index engine and opens the keyword index.
  static search::SearchProcess* process = [] {
    auto* started = new search::SearchProcess(true);
    platform::FolderNames names;
    search::StartSearchProcess(*started, "sorvind", names, platform::StandardError());
    if (started->state != search::ProcessState::kReady ||
        Answer(*started, "Action=Suggest&SearchStr=a").find("[\"a\",[\"") == std::string::npos) {
      std::fprintf(stderr, "suggest_bench: no base with SEARCHSUGGEST and an index here\n");
      std::exit(1);
    }
    return started;
  }();
  return *process;
}

// The keyword index of the process's site, open in an engine of the bench's own for the
// workloads that count without a request.
search::OpenIndex Index() {
  struct Opened {
    btindex::Engine engine;
    platform::FolderNames names;
    btindex::IndexHandle* handle = nullptr;
  };
  static Opened* opened = [] {
    auto* index = new Opened;
    const std::string path = Process().site.KeywordIndex().path;
    if (btindex::IndexStartup(index->engine) != btindex::Result::kOk ||
        (index->handle = btindex::IndexOpen(index->engine, index->names, path.c_str())) ==
            nullptr) {
      std::fprintf(stderr, "suggest_bench: %s cannot be opened\n", path.c_str());
      std::exit(1);
    }
    return index;
  }();
  return {opened->engine, opened->handle};
}

void ResidentAnswer(benchmark::State& state, const char* prefix) {
  search::SearchProcess& process = Process();
  const std::string query = std::string("Action=Suggest&SearchStr=") + prefix;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = Answer(process, query).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void LeafCount(benchmark::State& state, const char* prefix) {
  const search::OpenIndex index = Index();
  std::size_t keys = 0;
  for (auto _ : state) {
    search::WorkLimit work(search::kSuggestionWork);
    const auto found = search::SuggestKeys(index, prefix, search::kMostSuggestions, work);
    keys = found.size();
    state.counters["units"] = search::kSuggestionWork - work.Left();
  }
  state.counters["keys"] = static_cast<double>(keys);
}

// The same ranking from a count of every entry of the prefix, one step each, without a limit.
void EntryByEntryCount(benchmark::State& state, const char* prefix) {
  const search::OpenIndex index = Index();
  const std::string wanted(prefix);
  std::size_t entries = 0;
  for (auto _ : state) {
    std::vector<search::KeyCount> keys;
    std::int32_t value = 0;
    char key[61];
    entries = 0;
    bool onEntry =
        btindex::OnEntry(btindex::IndexFind(index.engine, index.handle, wanted.c_str(), &value));
    while (onEntry &&
           btindex::IndexGetKey(index.engine, index.handle, key, 60) == btindex::Result::kOk &&
           platform::EqualsNoCase(std::string_view(key).substr(0, wanted.size()), wanted)) {
      if (keys.empty() || !platform::EqualsNoCase(keys.back().key, key)) keys.push_back({key, 0});
      ++keys.back().entries;
      ++entries;
      onEntry = btindex::IndexNext(index.engine, index.handle, &value) == btindex::Result::kOk;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.entries > b.entries; });
    benchmark::DoNotOptimize(keys.data());
  }
  state.counters["entries"] = static_cast<double>(entries);
}

sqlite3* Sqlite() {
  static sqlite3* db = [] {
    const char* path = std::getenv("SUGGEST_SQLITE");
    if (path == nullptr) std::exit(1);
    const bool made = std::filesystem::exists(path);
    sqlite3* opened = nullptr;
    if (sqlite3_open(path, &opened) != SQLITE_OK) std::exit(1);
    if (made) return opened;
    // Every entry of the keyword index, keys in lower case as the index compares them.
    sqlite3_exec(opened,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                 "CREATE TABLE entries(key TEXT, file INTEGER); BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(opened, "INSERT INTO entries VALUES(?1, ?2)", -1, &insert, nullptr);
    const search::OpenIndex index = Index();
    std::int32_t value = 0;
    char key[61];
    for (bool onEntry =
             btindex::OnEntry(btindex::IndexFind(index.engine, index.handle, "", &value));
         onEntry &&
         btindex::IndexGetKey(index.engine, index.handle, key, 60) == btindex::Result::kOk;
         onEntry = btindex::IndexNext(index.engine, index.handle, &value) == btindex::Result::kOk) {
      std::string lower(key);
      for (char& c : lower) c = platform::ToLowerAscii(c);
      sqlite3_bind_text(insert, 1, lower.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 2, value);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(opened, "COMMIT; CREATE INDEX by_key ON entries(key);", nullptr, nullptr, nullptr);
    return opened;
  }();
  return db;
}

void SqliteGroupCount(benchmark::State& state, const char* prefix) {
  sqlite3* db = Sqlite();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT key, count(*) AS n FROM entries WHERE key >= ?1 AND key < ?2 "
                     "GROUP BY key ORDER BY n DESC, key LIMIT 10",
                     -1, &query, nullptr);
  const std::string from(prefix);
  const std::string to = from + "\x7f";
  int rows = 0;
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(query, 2, to.c_str(), -1, SQLITE_STATIC);
    rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++rows;
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  state.counters["keys"] = rows;
}

const int registered = [] {
  for (const char* prefix : kPrefixes) {
    benchmark::RegisterBenchmark((std::string("resident_answer/") + prefix).c_str(), ResidentAnswer,
                                 prefix)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("leaf_count/") + prefix).c_str(), LeafCount, prefix)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("entry_by_entry/") + prefix).c_str(),
                                 EntryByEntryCount, prefix)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("sqlite_group_count/") + prefix).c_str(),
                                 SqliteGroupCount, prefix)
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
