#include "generator/area_work.h"

#include <utility>

#include "generator/pages.h"
#include "shared/maxbase/area_table.h"

namespace generator {
namespace {

// How the walk meets one row when every division page it opens can be created.
struct PlannedArea {
  bool reached = false;       // a listed area the walk handles
  bool meetsAnother = false;  // its pages may be files another page writes too
  std::uint16_t depth = 0;    // the page values its listing starts from
  std::string returnLinkTitle;
  std::string returnLinkPath;
};

// An index page of the planned walk.
struct IndexLevel {
  std::string pageName;
  std::string address;
  std::uint16_t depth;
};

// The walk of WriteAreaIndexPage, one row after the other with the same skip count, for the rows
// alone: which listed areas it reaches, on which index page, at which depth.
std::vector<PlannedArea> PlanWalk(const GeneratorRun& run, const PageNames& pages,
                                  std::uint16_t startDepth) {
  const config::Settings& settings = run.settings;
  const std::vector<maxbase::AreaEntry>& rows = run.areas.entries;
  std::vector<PlannedArea> plan(rows.size());
  std::vector<IndexLevel> levels;
  levels.push_back({"Main Index", IndexPageAddress(settings, MainIndexFile(settings)),
                    static_cast<std::uint16_t>(startDepth + 1)});
  std::size_t skipCount = 0;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const maxbase::AreaEntry& entry = rows[row];
    if (entry.division == maxbase::kDivisionEnd) {
      if (skipCount > 0) {
        --skipCount;
        continue;
      }
      levels.pop_back();
      if (levels.empty()) break;  // the main index ends here, and so does the walk
      continue;
    }
    const bool listable = maxbase::IsAreaPublished(run.areas, entry);
    if (entry.division == maxbase::kDivisionBegin) {
      if (!listable) {
        ++skipCount;
      } else {
        levels.push_back({entry.name,
                          IndexPageAddress(settings, entry.name + "." + settings.HTMLEXTENSION),
                          static_cast<std::uint16_t>(levels.back().depth + 1)});
      }
      continue;
    }
    if (!listable) continue;
    const IndexLevel& page = levels.back();
    plan[row] = {true, pages.MayMeetAnotherPage(row), page.depth, page.pageName, page.address};
  }
  return plan;
}

}  // namespace

struct AreaWork::Job {
  std::size_t areaNumber = 0;
  PlannedArea plan;
  bool needed = false;  // the walk will reach it or the builds take it
  // Written by the thread that runs it, before `done` is set under the lock.
  std::uint32_t addsFiles = 0;
  std::uint32_t addsKilobytes = 0;
  bool published = false;  // what it adds to the totals is known (under the lock)
  bool done = false;       // under the lock
  AreaTurn turn;
};

// A thread of the pool with its own template engine.
class AreaWork::Worker {
 public:
  explicit Worker(GeneratorRun& run) : engine({&run.settings, &run.areas, nullptr}) {}
  tmpl::TemplateEngine engine;
  std::vector<std::string> spares;  // the storage of descriptions, from area to area
  std::thread thread;
};

AreaTurn ReadAreaTurn(GeneratorRun& run, std::size_t areaNumber, bool withDescriptions,
                      std::vector<std::string> spares) {
  AreaTurn turn;
  turn.checked = true;
  turn.outdated = !run.state.CompareDates ||
                  AreaPagesOutdated(run.names, run.settings, run.areas.entries[areaNumber]);
  turn.files = ReadListedArea(run.names, run.settings, run.areas, areaNumber,
                              withDescriptions || turn.outdated, std::move(spares));
  return turn;
}

AreaWork::AreaWork(GeneratorRun& run, unsigned threads, const PageNames& pages, IndexBuilds& builds)
    : run_(run),
      builds_(builds),
      ahead_(threads > 1),
      startValues_(run.engine.page),
      jobOfRow_(run.areas.entries.size(), 0),
      window_(std::size_t{threads} + 1) {
  const std::vector<PlannedArea> plan = PlanWalk(run, pages, startValues_.depth);
  for (std::size_t row = 0; row < run.areas.entries.size(); ++row) {
    if (!IsListedArea(run.areas, run.areas.entries[row])) continue;
    jobOfRow_[row] = jobs_.size();
    Job& job = jobs_.emplace_back();
    job.areaNumber = row;
    job.plan = plan[row];
    job.needed = job.plan.reached || builds.TakesAreas();
  }
  totalsBefore_.resize(jobs_.size() + 1);
  totalsBefore_[0] = {startValues_.totalFileCount, startValues_.totalKilobytes};
  if (!ahead_) return;
  for (unsigned t = 0; t < threads; ++t) {
    workers_.push_back(std::make_unique<Worker>(run));
    Worker& worker = *workers_.back();
    worker.thread = std::thread([this, &worker] { WorkerLoop(worker); });
  }
}

AreaWork::~AreaWork() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workWaits_.notify_all();
  totalsKnown_.notify_all();
  for (const std::unique_ptr<Worker>& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

void AreaWork::WorkerLoop(Worker& worker) {
  for (;;) {
    std::size_t job = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workWaits_.wait(lock, [this] {
        return stopping_ || nextJob_ >= jobs_.size() || nextJob_ < consumed_ + window_;
      });
      if (stopping_ || nextJob_ >= jobs_.size()) return;
      job = nextJob_++;
    }
    RunJob(job, &worker);
  }
}

// Reads the job's area and, in a thread of the pool, writes its listing ahead when the walk will
// rewrite it. Without a worker (the walk's own thread) nothing is written ahead.
void AreaWork::RunJob(std::size_t index, Worker* worker) {
  Job& job = jobs_[index];
  const PlannedArea& plan = job.plan;
  // The walk writes the listing itself of an area it reads itself, and of one whose pages may
  // meet another's; it then needs the descriptions in the rows.
  const bool walkWrites = plan.reached && (worker == nullptr || plan.meetsAnother);
  std::vector<std::string>& spares = worker != nullptr ? worker->spares : walkSpares_;
  AreaTurn turn;
  if (job.needed) {
    const bool takesDescriptions = builds_.TakesDescriptions();
    if (plan.reached && !(worker != nullptr && plan.meetsAnother)) {
      turn = ReadAreaTurn(run_, job.areaNumber, takesDescriptions, std::move(spares));
    } else {
      // Not reached, or reached by pages that may meet another's: whether its listing is
      // outdated is asked in its turn, once the pages before it are in place.
      turn.files = ReadListedArea(run_.names, run_.settings, run_.areas, job.areaNumber,
                                  takesDescriptions || plan.reached, std::move(spares));
    }
    const bool adds = plan.reached && turn.files->read;
    Publish(index, adds ? turn.files->listedFiles : 0, adds ? turn.files->kilobytes : 0);
    if (worker != nullptr && turn.checked && turn.outdated && turn.files->read) {
      tmpl::TemplateEngine& engine = worker->engine;
      engine.sources.files = &turn.files->table;
      engine.page = startValues_;
      engine.page.depth = plan.depth;
      std::tie(engine.page.totalFileCount, engine.page.totalKilobytes) = TotalsBefore(index);
      const ListingWriter writer{run_.settings, run_.areas, run_.names, engine};
      turn.drafts = DraftListingPages(writer, static_cast<std::uint16_t>(job.areaNumber), 0,
                                      plan.returnLinkTitle.c_str(), plan.returnLinkPath.c_str());
      engine.sources.files = nullptr;
    }
    if (worker != nullptr && !walkWrites) {
      SetDescriptionsApart(*turn.files, takesDescriptions);
      spares = std::move(turn.files->table.spareDescriptions);
    }
  } else {
    Publish(index, 0, 0);
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job.turn = std::move(turn);
    job.done = true;
  }
  jobDone_.notify_all();
}

void AreaWork::Publish(std::size_t index, std::uint32_t files, std::uint32_t kilobytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    Job& job = jobs_[index];
    job.addsFiles = files;
    job.addsKilobytes = kilobytes;
    job.published = true;
    while (readUpTo_ < jobs_.size() && jobs_[readUpTo_].published) {
      const Job& next = jobs_[readUpTo_];
      totalsBefore_[readUpTo_ + 1] = {totalsBefore_[readUpTo_].first + next.addsFiles,
                                      totalsBefore_[readUpTo_].second + next.addsKilobytes};
      ++readUpTo_;
    }
  }
  totalsKnown_.notify_all();
}

std::pair<std::uint32_t, std::uint32_t> AreaWork::TotalsBefore(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  totalsKnown_.wait(lock, [this, index] { return readUpTo_ >= index || stopping_; });
  return totalsBefore_[index];
}

void AreaWork::WaitUntilDone(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  jobDone_.wait(lock, [this, index] { return jobs_[index].done; });
}

void AreaWork::SetApart(AreaFiles& files) {
  SetDescriptionsApart(files, builds_.TakesDescriptions());
  std::vector<std::string>& given = files.table.spareDescriptions;
  if (walkSpares_.empty()) {
    walkSpares_.swap(given);
  } else {
    walkSpares_.insert(walkSpares_.end(), std::make_move_iterator(given.begin()),
                       std::make_move_iterator(given.end()));
    given.clear();
  }
}

void AreaWork::Offer(std::shared_ptr<AreaFiles> files) {
  SetApart(*files);
  builds_.Offer(files);
}

// The area of the last turn and every listed area before job `index` that the walk passed over
// go to the builds, in table order; what was written ahead for those is removed.
void AreaWork::OfferUpTo(std::size_t index) {
  if (taken_) Offer(std::move(taken_));
  for (; offered_ < index; ++offered_) {
    if (ahead_) {
      WaitUntilDone(offered_);
    } else if (builds_.TakesAreas()) {
      RunJob(offered_, nullptr);
    }
    AreaTurn passed = std::move(jobs_[offered_].turn);
    passed.drafts.reset();
    if (passed.files) Offer(std::move(passed.files));
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      consumed_ = offered_ + 1;
    }
    workWaits_.notify_all();
  }
}

AreaTurn AreaWork::Take(std::size_t areaNumber) {
  const std::size_t index = jobOfRow_[areaNumber];
  OfferUpTo(index);
  if (ahead_) {
    WaitUntilDone(index);
  } else {
    RunJob(index, nullptr);
  }
  AreaTurn turn = std::move(jobs_[index].turn);
  offered_ = index + 1;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    consumed_ = offered_;
  }
  workWaits_.notify_all();
  // A row the plan did not see reached (after a division page that could not be created).
  if (!turn.files) turn = ReadAreaTurn(run_, areaNumber, builds_.TakesDescriptions());
  taken_ = turn.files;
  return turn;
}

void AreaWork::Finish() { OfferUpTo(jobs_.size()); }

}  // namespace generator
