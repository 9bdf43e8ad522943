#include "generator/index_builds.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ascii.h"
#include "shared/index/index_api.h"

namespace generator {
namespace {

// Areas waiting for a build's thread: enough to ride out one area that takes long, few enough
// that their file bases cost little memory.
constexpr std::size_t kWaitingAreas = 2;

bool SameFile(const std::string& a, const std::string& b) { return platform::EqualsNoCase(a, b); }

// True when a file of one index may be a file of the other (the same names cut at their first
// dot give the same temporary file): then they are built one after the other.
bool FilesMeet(const site::IndexFiles& a, const site::IndexFiles& b) {
  for (const std::string* x : {&a.path, &a.temporaryPath, &a.runsPath}) {
    for (const std::string* y : {&b.path, &b.temporaryPath, &b.runsPath}) {
      if (SameFile(*x, *y)) return true;
    }
  }
  return false;
}

bool MayBePages(const PageNames& pages, const site::IndexFiles& files) {
  return pages.MayBePage(files.path) || pages.MayBePage(files.temporaryPath) ||
         pages.MayBePage(files.runsPath);
}

}  // namespace

// A build that takes the walk's areas, begun when it is made. In a thread of its own, the areas
// wait in a short queue and the thread fills, then commits once the offering ends.
class IndexBuilds::Feed {
 public:
  // Writes the lines of its fill into `lines`, unless it is null.
  Feed(GeneratorRun& run, IndexKind kind, std::size_t sortMemory, bool inThread,
       console::Transcript* lines)
      : build_(run, kind, sortMemory), begun_(build_.Begin() == 0), lines_(lines) {
    if (begun_ && inThread) thread_ = std::thread([this] { FillInThread(); });
  }
  ~Feed() {
    EndOffering();
    if (thread_.joinable()) thread_.join();
  }
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  void Offer(const std::shared_ptr<const AreaFiles>& area) {
    if (!begun_) return;  // its Begin failed: nothing is built, as without the walk
    if (!thread_.joinable()) {
      build_.Fill(*area, lines_);
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return waiting_.size() < kWaitingAreas; });
    waiting_.push_back(area);
    ready_.notify_one();
  }
  // No more areas: a thread finishes the fill and commits on its own from now on.
  void EndOffering() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    ready_.notify_one();
  }
  // The fill ended and committed: true when the index is in place.
  bool Complete() {
    if (!begun_) return false;
    EndOffering();
    if (thread_.joinable()) {
      thread_.join();
    } else {
      Conclude();
    }
    return committed_;
  }
  IndexBuild& Build() { return build_; }
  bool Begun() const { return begun_; }

 private:
  void FillInThread() {
    for (;;) {
      std::shared_ptr<const AreaFiles> area;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return ended_ || !waiting_.empty(); });
        if (waiting_.empty()) break;
        area = std::move(waiting_.front());
        waiting_.pop_front();
      }
      room_.notify_one();
      build_.Fill(*area, lines_);
    }
    Conclude();
  }
  void Conclude() {
    build_.EndFill();
    committed_ = build_.Commit() == 0;
  }

  IndexBuild build_;
  const bool begun_;
  console::Transcript* const lines_;
  bool committed_ = false;  // written by the thread, read after it is joined
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;  // an area waits, or the offering ended
  std::condition_variable room_;   // the queue has room
  std::deque<std::shared_ptr<const AreaFiles>> waiting_;
  bool ended_ = false;
};

IndexBuilds::IndexBuilds(GeneratorRun& run, const PageNames& pages, bool inThreads) : run_(run) {
  const config::Settings& settings = run.settings;
  const std::size_t memory = btindex::IndexSortMemory();
  // Two builds at a time share the index memory. The keyword index has the most entries by far
  // (every word of every description besides every file's name), and the date index's few
  // runs are merged in one pass all the same.
  const bool both = settings.SEARCHENABLE && settings.FINDENABLE;
  keywordMemory_ = both ? memory / 8 * 7 : memory;
  dateMemory_ = both ? memory - keywordMemory_ : memory;

  const site::IndexFiles keywordFiles = run.site.KeywordIndex();
  const site::IndexFiles dateFiles = run.site.DateIndex();
  const bool apart = !both || !FilesMeet(keywordFiles, dateFiles);
  const bool everyKeyShown = run.state.VerboseMode && !run.state.QuietMode;
  if (settings.SEARCHENABLE && apart && !everyKeyShown && !MayBePages(pages, keywordFiles)) {
    keywords_ =
        std::make_unique<Feed>(run, IndexKind::kKeyword, keywordMemory_, inThreads, &fillLines_);
  }
  if (settings.FINDENABLE && apart && !MayBePages(pages, dateFiles)) {
    console::Transcript* lines = keywords_ && keywords_->Begun() ? nullptr : &fillLines_;
    dates_ = std::make_unique<Feed>(run, IndexKind::kDate, dateMemory_, inThreads, lines);
  }
}

IndexBuilds::~IndexBuilds() = default;

bool IndexBuilds::TakesAreas() const { return keywords_ != nullptr || dates_ != nullptr; }
bool IndexBuilds::TakesDescriptions() const { return keywords_ != nullptr; }

void IndexBuilds::Offer(const std::shared_ptr<const AreaFiles>& area) {
  if (keywords_) keywords_->Offer(area);
  if (dates_) dates_->Offer(area);
}

// The build as a run without the walk's areas does it, its lines written as they come: each
// listed area read again (the keyword index with the descriptions), one at a time.
bool IndexBuilds::BuildAfterPages(IndexKind kind) {
  IndexBuild build(run_, kind, kind == IndexKind::kKeyword ? keywordMemory_ : dateMemory_);
  bool built = false;
  if (build.Begin() == 0) {
    const bool keywords = kind == IndexKind::kKeyword;
    for (std::size_t a = 0; a < run_.areas.entries.size(); ++a) {
      if (!IsListedArea(run_.areas, run_.areas.entries[a])) continue;
      const std::shared_ptr<AreaFiles> area =
          ReadListedArea(run_.names, run_.settings, run_.areas, a, keywords);
      SetDescriptionsApart(*area, keywords);
      build.Fill(*area, &build.Output());
      build.Output().Release();
    }
    build.EndFill();
    built = build.Commit() == 0;
  }
  build.Output().Release();
  run_.state.WriteFailures += build.Failures();
  return built;
}

BuiltIndexes IndexBuilds::Finish() {
  const config::Settings& settings = run_.settings;
  // Both fills end now, so that each commits in its thread while the other is still at work.
  if (keywords_) keywords_->EndOffering();
  if (dates_) dates_->EndOffering();
  auto complete = [this](std::unique_ptr<Feed>& feed, IndexKind kind) {
    if (!feed) return BuildAfterPages(kind);
    const bool built = feed->Complete();
    if (feed->Begun()) fillLines_.Write();
    feed->Build().Output().Release();
    run_.state.WriteFailures += feed->Build().Failures();
    feed.reset();
    return built;
  };
  BuiltIndexes built;
  if (settings.SEARCHENABLE) built.allInPlace = complete(keywords_, IndexKind::kKeyword);
  if (settings.FINDENABLE) {
    if (complete(dates_, IndexKind::kDate)) {
      built.datePath = run_.site.DateIndex().path;
    } else {
      built.allInPlace = false;
    }
  }
  return built;
}

}  // namespace generator
