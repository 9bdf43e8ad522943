// The run's two search indexes, each built where it costs the run least: filled from the areas as
// the page walk reads them, while the pages are still being written (each in a thread of its own
// when the run has more than one), or, where that cannot be, as a run of one thread always built
// them: after the pages, from the file bases read once more. Either way each index is the same
// file, and its console lines follow the pages' count line, the keyword index's first.
//
// Results: Finish says what was put in place; each failure is reported and counted in the run's
// WriteFailures there.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "generator/listed_files.h"
#include "generator/page_names.h"
#include "generator/run_state.h"
#include "generator/search_index.h"
#include "shared/console/transcript.h"

namespace generator {

// What the run's index builds put in place.
struct BuiltIndexes {
  std::string datePath;    // the date index's path when this run put a new one in place, or empty
  bool allInPlace = true;  // every index that is switched on was built anew
};

class IndexBuilds {
 public:
  // The builds of the indexes that SEARCHENABLE and FINDENABLE switch on. Each takes its areas
  // from the walk, and is begun now, unless one of its files may be a page of the run (`pages`),
  // the two indexes' files may be the same, or it is the keyword index of a run with -V and
  // without -Q, whose line for every key is too much to hold back: those are built after the
  // pages. Those that take the walk's areas fill in threads of their own when `inThreads`.
  IndexBuilds(GeneratorRun& run, const PageNames& pages, bool inThreads);
  ~IndexBuilds();
  IndexBuilds(const IndexBuilds&) = delete;
  IndexBuilds& operator=(const IndexBuilds&) = delete;

  // True when a build takes the walk's areas; TakesDescriptions when the keyword index does.
  bool TakesAreas() const;
  bool TakesDescriptions() const;
  // The next listed area, in table order, for every build that takes the walk's areas: all of
  // them, each once, whether the walk reached them or not (with their descriptions set apart
  // when TakesDescriptions). May wait while the builds catch up.
  void Offer(const std::shared_ptr<const AreaFiles>& area);
  // After the walk and the count line: completes each build in turn, the keyword index first,
  // writes what it held for the console and counts its failures in the run; an index not built
  // from the walk's areas is built then.
  BuiltIndexes Finish();

 private:
  class Feed;

  bool BuildAfterPages(IndexKind kind);

  GeneratorRun& run_;
  std::size_t keywordMemory_;
  std::size_t dateMemory_;
  std::unique_ptr<Feed> keywords_;  // the builds that take the walk's areas
  std::unique_ptr<Feed> dates_;
  // The lines of their fills, which are the same for both: written by the first that was begun,
  // shown for each.
  console::Transcript fillLines_;
};

}  // namespace generator
