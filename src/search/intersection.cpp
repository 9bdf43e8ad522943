#include "search/intersection.h"

#include <algorithm>
#include <cstring>

#include "shared/index/index_api.h"

namespace search {

struct JoinFilter {
  // The postings of the required keywords and of the looked-up words of the walk's own phrase
  // and the required ones, each once.
  std::vector<Posting*> required;
  Posting* excluded[kKeywordSlots];
  int excludedCount = 0;
  // Per excluded posting: its first file at or after the last file tested, kNone when it has
  // none; and the least of these, below which no file is excluded.
  std::int64_t next[kKeywordSlots];
  std::int64_t least = 0;
  // The phrases a file that the postings accept must hold: the walk's own and the required ones.
  std::vector<const Phrase*> held;
  // The excluded phrases, each with the postings of all its looked-up words.
  struct ExcludedPhrase {
    const Phrase* phrase;
    std::vector<Posting*> words;
  };
  std::vector<ExcludedPhrase> excludedPhrases;
  PhraseRecords* records = nullptr;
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

void Add(Posting* posting, std::vector<Posting*>& postings) {
  if (std::find(postings.begin(), postings.end(), posting) == postings.end()) {
    postings.push_back(posting);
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

// Asks a posting that filters whether it lists the file: a unit, as a step is (the answer reads
// a bit of a map of millions, seldom in the processor's cache).
bool Lists(Posting& posting, std::int64_t file, WorkLimit& work) {
  (void)work.Spend(1);  // a test past the limit still answers; the walk stops after it
  return posting.Lists(file);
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
      holds = Lists(posting, file, work) || holds;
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
bool ListedByFilters(const JoinFilter& filter, std::int64_t file, WorkLimit& work) {
  for (Posting* posting : filter.required) {
    if (posting->Filters() && !Lists(*posting, file, work)) return false;
  }
  return true;
}

// Whether the posting lists the file. Moves it there unless it filters: the files tested come
// in rising order within a run, as the join's own moves do.
bool HasFile(Posting& posting, std::int64_t file, WorkLimit& work) {
  if (posting.Filters()) return Lists(posting, file, work);
  return Move(posting, file, work) && posting.Value() == file;
}

// Whether the file, which the postings accepted, holds every phrase it must and no excluded
// one. Its record is read last, once for all the phrases (PhraseRecords keeps it): an excluded
// phrase is read for only when the file lists all its words.
bool PassesPhrases(JoinFilter& filter, std::int64_t file, WorkLimit& work) {
  const auto fileRef = static_cast<std::int32_t>(file);
  for (const Phrase* phrase : filter.held) {
    if (!filter.records->Holds(fileRef, *phrase)) return false;
  }
  for (const JoinFilter::ExcludedPhrase& excluded : filter.excludedPhrases) {
    bool listed = true;
    for (std::size_t w = 0; w < excluded.words.size() && listed; ++w) {
      listed = HasFile(*excluded.words[w], file, work);
    }
    if (listed && filter.records->Holds(fileRef, *excluded.phrase)) return false;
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
    for (std::size_t i = 0; i < filter.required.size() && agreed; ++i) {
      Posting& other = *filter.required[i];
      if (other.Filters()) continue;
      if (!Move(other, file, work)) return !work.Exceeded();
      agreed = other.Value() == file;
      file = other.Value();
    }
    if (!agreed) continue;
    if (ListedByFilters(filter, file, work) && !Excludes(filter, file, work) &&
        PassesPhrases(filter, file, work)) {
      if (work.Exceeded() || !TakeAccepted(paging, static_cast<std::int32_t>(file))) return false;
    }
    ++file;
  }
  return !work.Exceeded();
}

}  // namespace

KeywordJoin::KeywordJoin(const OpenIndex& index, const KeywordTable& table, PhraseRecords& records,
                         WorkLimit& work)
    : walked_(table), records_(records), work_(work), reader_{index, work} {
  int tested = 0;
  for (int k = 0; k < table.count; ++k) {
    if (table.slots[k].flags & kPhrase) TakePhrase(table.slots[k], k);
    const Keyword& keyword = walked_.slots[k];
    if (!(keyword.flags & (kRequired | kExcluded))) continue;
    ++tested;
    tested_[k] = PostingOf(keyword);
  }
  for (int j = 0; j < table.count; ++j) {
    const bool self = table.slots[j].flags & (kRequired | kExcluded);
    // A phrase tests the files of its own walk.
    testsOthers_[j] = tested > (self ? 1 : 0) || phrases_[j].has_value();
  }
}

// Puts the phrase written in slot k in place: the walked slot holds its first looked-up word (a
// prefix mark dropped), and the postings of its other looked-up words are taken. The phrase's
// words are views of the written text, which outlives the join.
void KeywordJoin::TakePhrase(const Keyword& written, int k) {
  const Phrase& phrase = phrases_[k].emplace(ParsePhrase(written.text));
  for (std::size_t w = 0; w < phrase.lookedUp.size(); ++w) {
    Keyword word{};
    const std::string_view text = phrase.lookedUp[w];
    std::memcpy(word.text, text.data(), text.size());
    word.length = static_cast<std::uint8_t>(text.size());
    word.flags = written.flags & ~kPrefix;
    if (w == 0) {
      walked_.slots[k] = word;
    } else {
      phraseWords_[k].push_back(PostingOf(word));
    }
  }
}

Posting* KeywordJoin::FindPosting(const Keyword& keyword) const {
  for (const SharedPosting& shared : postings_) {
    if (LookedUpAlike(shared.keyword, keyword)) return shared.posting.get();
  }
  return nullptr;
}

// The posting of every file a look-up of the keyword counts, shared with the keywords and phrase
// words looked up alike.
Posting* KeywordJoin::PostingOf(const Keyword& keyword) {
  if (Posting* posting = FindPosting(keyword)) return posting;
  postings_.push_back(
      {keyword, std::make_unique<Posting>(reader_, keyword, INT32_MIN, keyword.flags & kPrefix)});
  return postings_.back().posting.get();
}

bool KeywordJoin::Walk(int j, Paging& paging) {
  const Keyword& keyword = walked_.slots[j];
  if (!work_.Spend(1)) return false;
  // A walk reads keys back with room for kKeyCapacity characters: one that cannot be read ends
  // it, so a longer keyword's walk finds nothing.
  if (keyword.length > kKeyCapacity) return true;
  JoinFilter filter;
  filter.records = &records_;
  for (int k = 0; k < walked_.count; ++k) {
    const std::uint8_t flags = walked_.slots[k].flags;
    const Phrase* phrase = phrases_[k] ? &*phrases_[k] : nullptr;
    if (k != j && !(flags & (kRequired | kExcluded))) continue;
    if (k != j && (flags & kExcluded)) {
      if (phrase == nullptr) {
        Add(tested_[k], filter.excluded, filter.excludedCount);
        continue;
      }
      JoinFilter::ExcludedPhrase& excluded = filter.excludedPhrases.emplace_back();
      excluded.phrase = phrase;
      excluded.words.push_back(tested_[k]);
      excluded.words.insert(excluded.words.end(), phraseWords_[k].begin(), phraseWords_[k].end());
      continue;
    }
    // Keyword j itself, or a required one: all its looked-up words must list the file.
    if (k != j) Add(tested_[k], filter.required);
    for (Posting* word : phraseWords_[k]) Add(word, filter.required);
    if (phrase != nullptr) filter.held.push_back(phrase);
  }
  for (const Posting* posting : filter.required) {
    if (posting->Empty()) return true;
  }
  return (keyword.flags & kPrefix) ? WalkPrefix(j, paging, filter) : WalkWhole(j, paging, filter);
}

// The walk of a whole keyword starts at its first file from 0 on, as a search for the key does.
bool KeywordJoin::WalkWhole(int j, Paging& paging, JoinFilter& filter) {
  const Keyword& keyword = walked_.slots[j];
  const bool required = keyword.flags & kRequired;
  if (required && wholeRequiredCount_ && CountBeforePage(paging, *wholeRequiredCount_)) {
    return true;
  }
  std::optional<Posting> own;
  Posting* run = FindPosting(keyword);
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
  const Keyword& keyword = walked_.slots[j];
  Posting run(reader_, keyword, 0, false);
  std::int64_t from = 0;
  for (;;) {
    if (!JoinRun(run, from, filter, work_, paging)) return false;
    for (const Posting* posting : filter.required) {
      if (posting->Empty()) return true;
    }
    if (!run.MoveToNextKey()) return !work_.Exceeded();
    if (!KeyBeginsWith(run.Key(), keyword)) return true;
    from = INT32_MIN;
  }
}

}  // namespace search
