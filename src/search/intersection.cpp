#include "search/intersection.h"

#include <algorithm>
#include <cstring>

#include "shared/index/index_api.h"

namespace search {

struct JoinFilter {
  Posting* required[kKeywordSlots];
  int requiredCount = 0;
  Posting* excluded[kKeywordSlots];
  int excludedCount = 0;
  // Per excluded posting: its first file at or after the last file tested, kNone when it has
  // none; and the least of these, below which no file is excluded.
  std::int64_t next[kKeywordSlots];
  std::int64_t least = 0;
};

namespace {

constexpr std::int64_t kNone = INT64_MAX;

bool KeysEqual(const char* key, const Keyword& keyword) {
  return btindex::IndexCompareKeys(key, static_cast<std::int16_t>(std::strlen(key)), keyword.text,
                                   keyword.length) == 0;
}

bool LookedUpAlike(const Keyword& a, const Keyword& b) {
  return (a.flags & kPrefix) == (b.flags & kPrefix) && KeysEqual(a.text, b);
}

void Add(Posting* posting, Posting** postings, int& count) {
  if (std::find(postings, postings + count, posting) == postings + count) {
    postings[count++] = posting;
  }
}

// Moves a tested keyword's posting on: a unit of work, as a look-up is, unless it answers from
// the files it gathered, as a look-up of a gathered keyword cost nothing.
bool Move(Posting& posting, std::int64_t file, WorkLimit& work) {
  if (!posting.Gathered() && !work.Spend(1)) return false;
  return posting.Seek(file);
}

// A key's files start low again: every excluded posting must move afresh.
void StartRun(JoinFilter& filter) {
  std::fill(filter.next, filter.next + filter.excludedCount, INT64_MIN);
  filter.least = INT64_MIN;
}

// Whether an excluded posting lists the file, for files tested in rising order within a run: a
// posting that filters is asked, the others are moved on only to a file at or after the least
// they stand on.
bool Excludes(JoinFilter& filter, std::int64_t file, WorkLimit& work) {
  bool holds = false;
  const bool moving = file >= filter.least;
  if (moving) filter.least = kNone;
  for (int i = 0; i < filter.excludedCount; ++i) {
    Posting& posting = *filter.excluded[i];
    if (posting.Filters()) {
      holds = posting.Lists(file) || holds;
      continue;
    }
    if (!moving) continue;
    std::int64_t& next = filter.next[i];
    if (next < file) next = Move(posting, file, work) ? posting.Value() : kNone;
    holds = holds || next == file;
    filter.least = std::min(filter.least, next);
  }
  return holds;
}

// Whether every required posting that filters lists the file.
bool ListedByFilters(const JoinFilter& filter, std::int64_t file) {
  for (int i = 0; i < filter.requiredCount; ++i) {
    Posting& posting = *filter.required[i];
    if (posting.Filters() && !posting.Lists(file)) return false;
  }
  return true;
}

// Hands the files of `run` from `from` on that every required posting holds and no excluded
// one does to TakeAccepted, in order: false when the page or the work limit stopped the walk.
bool JoinRun(Posting& run, std::int64_t from, JoinFilter& filter, WorkLimit& work, Paging& paging) {
  StartRun(filter);
  std::int64_t file = from;
  while (file <= INT32_MAX) {
    // Each step of the walk onto its next file is a unit.
    if (!work.Spend(1) || !run.Seek(file)) return !work.Exceeded();
    file = run.Value();
    bool agreed = true;
    for (int i = 0; i < filter.requiredCount && agreed; ++i) {
      Posting& other = *filter.required[i];
      if (other.Filters()) continue;
      if (!Move(other, file, work)) return !work.Exceeded();
      agreed = other.Value() == file;
      file = other.Value();
    }
    if (!agreed) continue;
    if (ListedByFilters(filter, file) && !Excludes(filter, file, work)) {
      if (work.Exceeded() || !TakeAccepted(paging, static_cast<std::int32_t>(file))) return false;
    }
    ++file;
  }
  return !work.Exceeded();
}

}  // namespace

KeywordJoin::KeywordJoin(btindex::IndexHandle* index, const KeywordTable& table, WorkLimit& work)
    : table_(table), work_(work), reader_{index, work} {
  int tested = 0;
  for (int k = 0; k < table.count; ++k) {
    const Keyword& keyword = table.slots[k];
    sameAs_[k] = k;
    for (int earlier = 0; earlier < k; ++earlier) {
      if (LookedUpAlike(table.slots[earlier], keyword)) {
        sameAs_[k] = earlier;
        break;
      }
    }
    if (!(keyword.flags & (kRequired | kExcluded))) continue;
    ++tested;
    std::unique_ptr<Posting>& posting = tested_[sameAs_[k]];
    if (posting == nullptr) {
      posting = std::make_unique<Posting>(reader_, keyword, INT32_MIN, keyword.flags & kPrefix);
    }
  }
  for (int j = 0; j < table.count; ++j) {
    const bool self = table.slots[j].flags & (kRequired | kExcluded);
    testsOthers_[j] = tested > (self ? 1 : 0);
  }
}

bool KeywordJoin::Walk(int j, Paging& paging) {
  const Keyword& keyword = table_.slots[j];
  if (!work_.Spend(1)) return false;
  // A walk reads keys back with room for kKeyCapacity characters: one that cannot be read ends
  // it, so a longer keyword's walk finds nothing.
  if (keyword.length > kKeyCapacity) return true;
  JoinFilter filter;
  for (int k = 0; k < table_.count; ++k) {
    const std::uint8_t flags = table_.slots[k].flags;
    if (k == j || !(flags & (kRequired | kExcluded))) continue;
    Posting* posting = tested_[sameAs_[k]].get();
    if (flags & kExcluded) {
      Add(posting, filter.excluded, filter.excludedCount);
    } else {
      if (posting->Empty()) return true;
      Add(posting, filter.required, filter.requiredCount);
    }
  }
  return (keyword.flags & kPrefix) ? WalkPrefix(j, paging, filter) : WalkWhole(j, paging, filter);
}

// The walk of a whole keyword starts at its first file from 0 on, as a search for the key does.
bool KeywordJoin::WalkWhole(int j, Paging& paging, JoinFilter& filter) {
  const Keyword& keyword = table_.slots[j];
  const bool required = keyword.flags & kRequired;
  if (required && wholeRequiredCount_ && CountBeforePage(paging, *wholeRequiredCount_)) {
    return true;
  }
  std::optional<Posting> own;
  Posting* run = tested_[sameAs_[j]].get();
  if (run == nullptr) run = &own.emplace(reader_, keyword, 0, false);
  const std::uint32_t before = paging.walk.counted;
  if (!JoinRun(*run, 0, filter, work_, paging)) return false;
  if (required) wholeRequiredCount_ = paging.walk.counted - before;
  return true;
}

// The walk of a prefix keyword takes the keys that begin with it one after the other: the
// first from the first entry at or after (keyword, 0), as a search for the key lands, each
// later one with all its files.
bool KeywordJoin::WalkPrefix(int j, Paging& paging, JoinFilter& filter) {
  const Keyword& keyword = table_.slots[j];
  Posting run(reader_, keyword, 0, false);
  std::int64_t from = 0;
  for (;;) {
    if (!JoinRun(run, from, filter, work_, paging)) return false;
    for (int i = 0; i < filter.requiredCount; ++i) {
      if (filter.required[i]->Empty()) return true;
    }
    if (!run.MoveToNextKey()) return !work_.Exceeded();
    if (!KeyBeginsWith(run.Key(), keyword)) return true;
    from = INT32_MIN;
  }
}

}  // namespace search
