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
// Results: Walk gives false when the query stops: its page is complete or the work limit passed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "search/keyword_query.h"
#include "search/paging.h"
#include "search/posting.h"
#include "search/work_limit.h"
#include "shared/index/btree.h"

namespace search {

struct JoinFilter;  // the postings one walk tests its files against

class KeywordJoin {
 public:
  KeywordJoin(btindex::IndexHandle* index, const KeywordTable& table, WorkLimit& work);

  // False when every file found through keyword j counts: no other keyword is required or
  // excluded.
  bool TestsOthers(int j) const { return testsOthers_[j]; }

  // Walks keyword j (which TestsOthers) and counts its accepted entries in `paging`.
  bool Walk(int j, Paging& paging);

 private:
  bool WalkWhole(int j, Paging& paging, JoinFilter& filter);
  bool WalkPrefix(int j, Paging& paging, JoinFilter& filter);

  const KeywordTable& table_;
  WorkLimit& work_;
  PostingReader reader_;
  int sameAs_[kKeywordSlots];  // the first slot looked up alike
  bool testsOthers_[kKeywordSlots];
  std::unique_ptr<Posting> tested_[kKeywordSlots];  // by sameAs_, for keywords required or excluded
  std::optional<std::uint32_t> wholeRequiredCount_;  // entries a whole required walk accepted
};

}  // namespace search
