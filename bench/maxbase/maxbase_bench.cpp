// Reading a whole Maximus file base the way the generator does: the area table once, then every
// area's FILES.IDX, FILES.DAT and FILES.DMP. The base comes from run.sh (mkbbs generated mode);
// BENCH_MAXPATH names its Maximus directory and LISTORA_DRIVES maps its drive. Figures: files
// and bytes read per second of wall time; run.sh prints the time `cat` needs for the same bytes
// beside them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace {

const char* MaxPath() {
  const char* maxPath = std::getenv("BENCH_MAXPATH");
  return maxPath != nullptr ? maxPath : "C:\\MAX";
}

bool LoadAreas(platform::FolderNames& names, maxbase::AreaTable& table, benchmark::State& state) {
  console::Report report;
  if (maxbase::ReadAreaTable(names, table, MaxPath(), nullptr, true, "Extra", true, report) != 0 ||
      table.entries.empty()) {
    state.SkipWithError("no file base: run bench/maxbase/run.sh");
    return false;
  }
  return true;
}

void BM_ReadAreaTable(benchmark::State& state) {
  platform::FolderNames names;
  maxbase::AreaTable table;
  for (auto _ : state) {
    if (!LoadAreas(names, table, state)) return;
    benchmark::DoNotOptimize(table.entries.data());
  }
  state.counters["areas"] = static_cast<double>(table.entries.size());
}
BENCHMARK(BM_ReadAreaTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every area read into the one FileTable and released again, as the page generator does.
void BM_ReadAllAreas(benchmark::State& state) {
  platform::FolderNames names;
  maxbase::AreaTable areas;
  if (!LoadAreas(names, areas, state)) return;
  maxbase::FileTable table;
  console::Report report;
  std::int64_t files = 0, descriptionBytes = 0;
  for (auto _ : state) {
    for (const maxbase::AreaEntry& area : areas.entries) {
      if (area.division != maxbase::kOrdinaryArea) continue;
      if (maxbase::ReadAreaFiles(names, table, MaxPath(), area.listPath, area.downloadPath,
                                 report) != 1) {
        state.SkipWithError("an area could not be read");
        return;
      }
      for (const maxbase::FileEntry& row : table.rows) {
        if (row.IsEmpty()) continue;
        ++files;
        descriptionBytes += static_cast<std::int64_t>(row.description->size());
      }
      maxbase::FreeFileDescriptions(table);
    }
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files),
                                                 benchmark::Counter::kIsRate);
  state.counters["desc_bytes/s"] = benchmark::Counter(static_cast<double>(descriptionBytes),
                                                      benchmark::Counter::kIsRate,
                                                      benchmark::Counter::kIs1024);
}
BENCHMARK(BM_ReadAllAreas)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// A search result page: 200 single-record fetches spread over the areas.
void BM_FetchResultPage(benchmark::State& state) {
  platform::FolderNames names;
  maxbase::AreaTable areas;
  if (!LoadAreas(names, areas, state)) return;
  std::uint32_t next = 12345;
  std::int64_t found = 0;
  for (auto _ : state) {
    for (int hit = 0; hit < 200; ++hit) {
      next = next * 1103515245u + 12345u;
      const maxbase::AreaEntry& area = areas.entries[(next >> 8) % areas.entries.size()];
      maxbase::FileEntry entry;
      found += maxbase::ReadFileRecord(names, MaxPath(), area.listPath, area.downloadPath,
                                       static_cast<std::uint16_t>((next >> 4) % 2000),
                                       maxbase::kFileTableCapacity, entry);
    }
  }
  state.counters["fetches/s"] = benchmark::Counter(static_cast<double>(state.iterations() * 200),
                                                   benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FetchResultPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
