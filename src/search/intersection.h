// The walks of a keyword query that test other keywords. A file found through keyword j counts
// unless another keyword that is required does not list it or one that is excluded does; a
// prefix keyword lists a file when a look-up of (keyword, file) finds that entry or lands on the
// next one carrying the file under a key that begins with the keyword. Rather than look each of
// j's files up under the others, a walk moves along its own files and those of the required
// keywords together, each on to the first file at or after the one another of them holds (a
// leapfrog join), and passes the files of the excluded keywords the same way: the entries it
// counts, in their order, are exactly those of one look-up per keyword and entry. Whole
// keywords that are all required count the same files in each of their walks, so the count of
// the first one stands for the others' until the page is reached.
//
// A phrase (phrase.h) is walked through its first looked-up word, as a whole keyword. The looked-up
// words of the walk's own phrase and of every required one join as required keywords; a file they
// all list counts only once its record holds those phrases. An excluded phrase keeps out a file
// that lists all its looked-up words and whose record holds it.
//
// Results: Walk gives false when the query stops: its page is complete or the work limit passed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "search/keyword_query.h"
#include "search/paging.h"
#include "search/phrase.h"
#include "search/posting.h"
#include "search/work_limit.h"
#include "shared/index/btree.h"

namespace search {

struct JoinFilter;  // the postings and phrases one walk tests its files against

class KeywordJoin {
 public:
  // `table` must outlive the join (its phrases are read from it); `records` reads the records of
  // the files tested for a phrase.
  KeywordJoin(const OpenIndex& index, const KeywordTable& table, PhraseRecords& records,
              WorkLimit& work);

  // False when every file found through keyword j counts: no other keyword is required or
  // excluded, and j is no phrase.
  bool TestsOthers(int j) const { return testsOthers_[j]; }

  // Walks keyword j (which TestsOthers) and counts its accepted entries in `paging`.
  bool Walk(int j, Paging& paging);

 private:
  struct SharedPosting {
    Keyword keyword;
    std::unique_ptr<Posting> posting;
  };

  void TakePhrase(const Keyword& written, int k);
  Posting* FindPosting(const Keyword& keyword) const;
  Posting* PostingOf(const Keyword& keyword);
  bool WalkWhole(int j, Paging& paging, JoinFilter& filter);
  bool WalkPrefix(int j, Paging& paging, JoinFilter& filter);

  KeywordTable walked_;  // the table, a phrase's slot holding its first looked-up word
  PhraseRecords& records_;
  WorkLimit& work_;
  PostingReader reader_;
  std::optional<Phrase> phrases_[kKeywordSlots];  // of the phrases' slots
  // One posting for all the keywords and phrase words looked up alike.
  std::vector<SharedPosting> postings_;
  Posting* tested_[kKeywordSlots] = {};               // of the keywords required or excluded
  std::vector<Posting*> phraseWords_[kKeywordSlots];  // a phrase's looked-up words after the first
  bool testsOthers_[kKeywordSlots];
  std::optional<std::uint32_t> wholeRequiredCount_;  // entries a whole required walk accepted
};

}  // namespace search
