// The listed areas' file bases read, and the listing pages of those the index page walk will
// rewrite written under their temporary names, ahead of the walk by a small pool of threads, each
// area handed to the walk when the walk reaches it, in table order, and then to the index builds.
//
// The console stays the walk's: a thread only reads and writes files, and the walk prints what
// each area's reading reported and puts its pages in place itself, so that the console lines, the
// counts and the order in which pages take their names are those of a run of one thread. A
// listing is written ahead from the page values the walk will have when it gets there, as the
// plan of the walk (every division page created) and the file bases of the areas before it say;
// when they turn out otherwise (a page before it could not be written, a division page could not
// be created), the walk writes the listing again in its turn, as it does the listings whose pages
// may meet another page (page_names.h). With one thread, nothing is done ahead: each area is read
// when the walk asks for it.
//
// Results: nothing here fails; what a reading reports travels with the area to the walk.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "generator/index_builds.h"
#include "generator/listed_files.h"
#include "generator/listing_pages.h"
#include "generator/page_names.h"
#include "generator/run_state.h"

namespace generator {

// What the walk takes for one area.
struct AreaTurn {
  std::shared_ptr<AreaFiles> files;  // as read, with the descriptions when the pages need them
  bool checked = false;              // `outdated` tells whether the listing must be rewritten
  bool outdated = true;
  std::optional<ListingDrafts> drafts;  // the listing written ahead, when it was
};

// Reads the area in row `areaNumber` for the walk in its turn: whether its listing is outdated,
// and its file base (with the descriptions when it is, or when `withDescriptions`), taking the
// storage of the descriptions from `spares`.
AreaTurn ReadAreaTurn(GeneratorRun& run, std::size_t areaNumber, bool withDescriptions,
                      std::vector<std::string> spares = {});

class AreaWork {
 public:
  // Plans the walk of the run's area table and starts `threads` threads (none for 1), which read
  // every listed area that the walk will reach or `builds` take.
  AreaWork(GeneratorRun& run, unsigned threads, const PageNames& pages, IndexBuilds& builds);
  ~AreaWork();
  AreaWork(const AreaWork&) = delete;
  AreaWork& operator=(const AreaWork&) = delete;

  // The turn of the listed area in row `areaNumber`, which the walk has reached (rows in
  // increasing order): waits until it is read. The area of the turn before, which the walk is done
  // with, and the listed areas between the two, which the walk passed over, go to the builds.
  AreaTurn Take(std::size_t areaNumber);
  // After the walk: the rest of the listed areas go to the builds, and the threads end.
  void Finish();
  // Sets the descriptions of an area the walk is done with apart, kept when the keyword index
  // takes them, and keeps their storage for the next areas the walk reads itself.
  void SetApart(AreaFiles& files);

 private:
  struct Job;
  class Worker;

  void RunJob(std::size_t job, Worker* worker);
  // The totals of the run's pages before the area of `job` (the walk's totals at the start and
  // what the areas before it add), once every area before it is read.
  std::pair<std::uint32_t, std::uint32_t> TotalsBefore(std::size_t job);
  void Publish(std::size_t job, std::uint32_t files, std::uint32_t kilobytes);
  void WaitUntilDone(std::size_t job);
  void OfferUpTo(std::size_t job);
  void Offer(std::shared_ptr<AreaFiles> files);
  void WorkerLoop(Worker& worker);

  GeneratorRun& run_;
  IndexBuilds& builds_;
  const bool ahead_;               // threads read and write ahead of the walk
  tmpl::PageContext startValues_;  // the walk's page values when the pool started
  std::vector<Job> jobs_;          // one for each listed area, in table order
  std::vector<std::size_t> jobOfRow_;
  std::size_t window_;                   // jobs the threads may be ahead of the walk
  std::size_t offered_ = 0;              // jobs before this one went to the builds
  std::shared_ptr<AreaFiles> taken_;     // the area of the last turn, which goes to them next
  std::vector<std::string> walkSpares_;  // storage for the descriptions the walk's thread reads

  std::mutex mutex_;
  std::condition_variable workWaits_;    // the window moved on, or the pool stops
  std::condition_variable totalsKnown_;  // more areas are read
  std::condition_variable jobDone_;
  std::size_t nextJob_ = 0;   // the next one a thread takes
  std::size_t consumed_ = 0;  // jobs the walk is past
  std::size_t readUpTo_ = 0;  // every job before this one has published what it adds
  std::vector<std::pair<std::uint32_t, std::uint32_t>> totalsBefore_;  // by job, up to readUpTo_
  bool stopping_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace generator
