#include "search/keyword_query.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "search/leaf_pass.h"
#include "search/notice.h"
#include "search/phrase.h"
#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

// Keys are read back with room for 60 characters; stored keys are at most 20 (words) or 12 (names).
constexpr std::int16_t kKeyCapacity = 60;

// The word being built by the parser, at most one keyword long (the rest is cut).
struct PendingWord {
  char text[kKeywordLength + 1] = {};
  int length = 0;
  bool quoted = false;  // built inside double quotes (a quote always ends a word)
  void Append(char c, bool inQuotes) {
    quoted = inQuotes;
    if (length < kKeywordLength) text[length++] = c;
  }
};

// A quoted word with a space is a phrase; one without a word the index holds finds nothing.
std::uint8_t PhraseFlag(const PendingWord& word, bool& usable) {
  const std::string_view text(word.text, static_cast<std::size_t>(word.length));
  usable = true;
  if (!word.quoted || text.find(' ') == std::string_view::npos) return 0;
  usable = !ParsePhrase(text).lookedUp.empty();
  return kPhrase;
}

void EndWord(PendingWord& word, KeywordTable& table, bool& stop) {
  if (word.length == 0) return;
  for (int i = 0; i < word.length; ++i) {
    if (word.text[i] == ';') word.text[i] = ' ';
  }
  bool usable = true;
  const std::uint8_t phrase = PhraseFlag(word, usable);
  if (static_cast<std::size_t>(word.length) >= btindex::kMinIndexWord && usable) {
    Keyword& slot = table.slots[table.count];
    slot.flags |= phrase;
    std::memcpy(slot.text, word.text, word.length);
    slot.text[word.length] = '\0';
    slot.length = static_cast<std::uint8_t>(word.length);
    if (++table.count == kMaxKeywords) stop = true;
  }
  word = PendingWord{};
}

bool KeysEqual(const char* key, const Keyword& keyword) {
  return btindex::IndexCompareKeys(key, static_cast<std::int16_t>(std::strlen(key)), keyword.text,
                                   keyword.length) == 0;
}

// True when the key begins with the keyword, compared over the keyword's length in index order.
bool KeyBeginsWith(const char* key, const Keyword& keyword) {
  const int length = keyword.length;
  if (static_cast<int>(std::strlen(key)) < length) return false;
  const auto n = static_cast<std::int16_t>(length);
  return btindex::IndexCompareKeys(key, n, keyword.text, n) == 0;
}

bool KeyMatches(const char* key, const Keyword& keyword) {
  return KeysEqual(key, keyword) || ((keyword.flags & kPrefix) && KeyBeginsWith(key, keyword));
}

// Whether the file is listed under keyword k: an entry (keyword, fileRef), or for a prefix
// keyword the first entry at or after it carrying the same file under a key that begins with it.
bool HasKeyword(const OpenIndex& index, const Keyword& keyword, std::int32_t fileRef) {
  std::int32_t value = fileRef;
  if (btindex::IndexFindEntry(index.engine, index.handle, keyword.text, &value) ==
      btindex::Result::kFound) {
    return true;
  }
  if (!(keyword.flags & kPrefix) || value != fileRef) return false;
  char key[kKeyCapacity + 1];
  return btindex::IndexGetKey(index.engine, index.handle, key, kKeyCapacity) ==
             btindex::Result::kOk &&
         KeyBeginsWith(key, keyword);
}

// The entries after the cursor's in its leaf when the leaf ends with the whole keyword's key, so
// that all of them carry it (keys run in order): a walk need not read their keys. Their letter
// case may differ, which no comparison of keys minds.
int SameKeyAhead(const OpenIndex& index, const Keyword& keyword) {
  std::int16_t rest = 0;
  char last[kKeyCapacity + 1];
  if (btindex::IndexLeafRest(index.engine, index.handle, &rest, last, kKeyCapacity) !=
          btindex::Result::kOk ||
      !KeysEqual(last, keyword)) {
    return 0;
  }
  return rest - 1;
}

// The files that count as having keyword k, gathered in one walk: the values of its own key and,
// for a prefix keyword, the file of the first entry after them when a look-up would count that
// one too. A look-up finds the first entry at or after (keyword, file); for any other file that
// entry is one of the key's own or that same next entry, so the set answers exactly as the
// look-ups would. False, with nothing gathered, when the key has more than `limit` entries or
// the walk passes the request's work limit.
bool GatherFiles(const OpenIndex& index, const Keyword& keyword, std::size_t limit, WorkLimit& work,
                 std::vector<std::int32_t>& files) {
  files.clear();
  std::int32_t value = 0;
  char key[kKeyCapacity + 1];
  if (!work.Spend(1)) return false;
  btindex::Result found = btindex::IndexFind(index.engine, index.handle, keyword.text, &value);
  if (found == btindex::Result::kFound) {
    int sameKeyAhead = SameKeyAhead(index, keyword);
    for (;;) {
      if (files.size() == limit || !work.Spend(1)) {
        files.clear();
        return false;
      }
      files.push_back(value);
      if (btindex::IndexNext(index.engine, index.handle, &value) != btindex::Result::kOk) {
        found = btindex::Result::kEnd;
        break;
      }
      if (sameKeyAhead > 0) {
        --sameKeyAhead;
        continue;
      }
      if (btindex::IndexGetKey(index.engine, index.handle, key, kKeyCapacity) !=
              btindex::Result::kOk ||
          !KeysEqual(key, keyword)) {
        break;
      }
      sameKeyAhead = SameKeyAhead(index, keyword);
    }
  }
  const bool onNextEntry = found == btindex::Result::kFound || found == btindex::Result::kGreater;
  if ((keyword.flags & kPrefix) && onNextEntry) {
    const std::int32_t next = value;
    if (HasKeyword(index, keyword, next)) files.push_back(next);
  }
  // A whole keyword's values come in order already; a prefix keyword's run key by key.
  if (!std::is_sorted(files.begin(), files.end())) std::sort(files.begin(), files.end());
  return true;
}

// The keywords as the walks and look-ups read them, with the phrases among them: a phrase's slot
// holds its first looked-up word (walked, and looked up, as a whole keyword), and the phrase
// itself is tested on each file found so; a prefix mark on a phrase is dropped.
struct QueryTerms {
  explicit QueryTerms(const KeywordTable& table) : walked(table) {
    for (int k = 0; k < table.count; ++k) {
      if (!(table.slots[k].flags & kPhrase)) continue;
      Phrase& phrase = phrases[k].emplace(ParsePhrase(table.slots[k].text));
      for (std::size_t w = 0; w < phrase.lookedUp.size(); ++w) {
        Keyword word{};
        const std::string_view text = phrase.lookedUp[w];
        std::memcpy(word.text, text.data(), text.size());
        word.length = static_cast<std::uint8_t>(text.size());
        word.flags = table.slots[k].flags & ~kPrefix;
        if (w == 0) {
          walked.slots[k] = word;
        } else {
          otherWords[k].push_back(word);
        }
      }
    }
  }

  KeywordTable walked;
  std::optional<Phrase> phrases[kKeywordSlots];    // of the phrases' slots
  std::vector<Keyword> otherWords[kKeywordSlots];  // a phrase's looked-up words after the first
};

// Decides whether a file found through keyword j counts: unless another keyword that is required
// is absent or one that is excluded is present. A plain keyword could only count it in, which
// keyword j has done already, so plain keywords are not looked up at all; a keyword written
// twice is looked up once per file; and a whole keyword equal to the key under the cursor is
// present without a look-up. A keyword looked up many times has its files gathered once
// instead, so that a query of many required keywords costs one walk of each, not one look-up
// per keyword and entry.
class Acceptance {
 public:
  Acceptance(const OpenIndex& index, const QueryTerms& terms, PhraseRecords& records,
             const CountedWalk& walk, WorkLimit& work)
      : index_(index),
        table_(terms.walked),
        terms_(terms),
        records_(records),
        walk_(walk),
        work_(work) {
    const KeywordTable& table = table_;
    int tested = 0;
    for (int k = 0; k < table.count; ++k) {
      sameAs_[k] = k;
      nextGathering_[k] = kFirstGathering;
      for (int earlier = 0; earlier < k; ++earlier) {
        if (LookedUpAlike(table.slots[earlier], table.slots[k])) {
          sameAs_[k] = earlier;
          break;
        }
      }
      if (table.slots[k].flags & (kRequired | kExcluded)) ++tested;
    }
    for (int j = 0; j < table.count; ++j) {
      const bool self = table.slots[j].flags & (kRequired | kExcluded);
      // A phrase tests the files of its own walk.
      testsOthers_[j] = tested > (self ? 1 : 0) || terms.phrases[j].has_value();
    }
  }

  // False when every file found through keyword j counts: no other keyword is required or
  // excluded.
  bool TestsOthers(int j) const { return testsOthers_[j]; }

  // Counts the keywords gathered so far: what NeedsLookups and NoneAcceptable answer changes
  // only when this does.
  int Gatherings() const { return gatherings_; }

  // True when testing a file found through keyword j moves the cursor: a keyword that is not
  // gathered is looked up, and so are a phrase's other words.
  bool NeedsLookups(int j) const {
    if (!terms_.otherWords[j].empty()) return true;
    for (int k = 0; k < table_.count; ++k) {
      if (k != j && (table_.slots[k].flags & (kRequired | kExcluded)) &&
          (!gathered_[sameAs_[k]] || !terms_.otherWords[k].empty())) {
        return true;
      }
    }
    return false;
  }

  bool IsAccepted(int j, const char* key, std::int32_t fileRef) {
    if (!testsOthers_[j]) return true;
    int known[kKeywordSlots];  // per keyword looked up: 1 present, 0 absent, -1 not yet known
    std::fill(known, known + table_.count, -1);
    // The answer is the same in any order; the gathered keywords cost no look-up, so they go first.
    // A keyword gathered during the second pass is still tested in it.
    bool firstPass[kKeywordSlots];
    std::copy(gathered_, gathered_ + table_.count, firstPass);
    for (const bool gatheredPass : {true, false}) {
      for (int k = 0; k < table_.count; ++k) {
        const Keyword& keyword = table_.slots[k];
        if (k == j || !(keyword.flags & (kRequired | kExcluded))) continue;
        if (firstPass[sameAs_[k]] != gatheredPass) continue;
        int& present = known[sameAs_[k]];
        if (present < 0) {
          present = ((!(keyword.flags & kPrefix) && KeysEqual(key, keyword)) ||
                     IsPresent(sameAs_[k], fileRef)) &&
                    HoldsPhraseOf(k, fileRef);
        }
        if ((keyword.flags & kExcluded) ? present == 1 : present == 0) return false;
      }
    }
    // The walk's own phrase, whose first word the cursor's key is, costs the most: it goes last.
    return HoldsPhraseOf(j, fileRef);
  }

  // True when no file found through keyword j can count any more: another required keyword's
  // files were gathered, and there are none.
  bool NoneAcceptable(int j) const {
    for (int k = 0; k < table_.count; ++k) {
      const int same = sameAs_[k];
      if (k != j && (table_.slots[k].flags & kRequired) && !(table_.slots[k].flags & kExcluded) &&
          gathered_[same] && files_[same].empty()) {
        return true;
      }
    }
    return false;
  }

 private:
  // A keyword is gathered once it was looked up this many times, and then only when its key has
  // at most kEntriesPerLookup entries per look-up so far (a step of a walk costs far less than a
  // look-up's descent); a key too large for that is tried again after four times the look-ups,
  // so that the walks given up cost at most a third more than the look-ups they could save. A
  // whole keyword is looked up for each entry the walk must still count before its page, so
  // those count as look-ups to come; a prefix keyword waits for its own, since one of the other
  // prefixes may prove to have no files first and end the walks.
  static constexpr int kFirstGathering = 256;
  static constexpr std::size_t kEntriesPerLookup = 8;

  // Two keywords answer alike for every file; a phrase answers for itself.
  static bool LookedUpAlike(const Keyword& a, const Keyword& b) {
    return !((a.flags | b.flags) & kPhrase) && (a.flags & kPrefix) == (b.flags & kPrefix) &&
           KeysEqual(a.text, b);
  }

  // True unless keyword k is a phrase that the file does not hold, given that its first word is
  // among the file's keys: its other looked-up words must be too, and its record must hold it.
  bool HoldsPhraseOf(int k, std::int32_t fileRef) {
    if (!terms_.phrases[k]) return true;
    for (const Keyword& word : terms_.otherWords[k]) {
      (void)work_.Spend(1);
      if (!HasKeyword(index_, word, fileRef)) return false;
    }
    return records_.Holds(fileRef, *terms_.phrases[k]);
  }

  bool IsPresent(int k, std::int32_t fileRef) {
    if (!gathered_[k] && ++lookups_[k] == nextGathering_[k]) {
      const bool whole = !(table_.slots[k].flags & kPrefix);
      const std::size_t ahead =
          whole && walk_.first > walk_.counted ? walk_.first - walk_.counted : 0;
      gathered_[k] =
          GatherFiles(index_, table_.slots[k], std::max(lookups_[k], ahead) * kEntriesPerLookup,
                      work_, files_[k]);
      searchFrom_[k] = 0;
      if (gathered_[k]) ++gatherings_;
      nextGathering_[k] *= 4;
    }
    if (gathered_[k]) return InGathered(k, fileRef);
    // Past the limit the answer is still exact; the walk stops at its next entry.
    (void)work_.Spend(1);
    return HasKeyword(index_, table_.slots[k], fileRef);
  }

  // Whether the file is among keyword k's gathered files. A walk meets the files of one key in
  // rising order, so the search goes on from where the last one ended, in growing strides.
  bool InGathered(int k, std::int32_t fileRef) {
    const std::vector<std::int32_t>& files = files_[k];
    std::size_t& from = searchFrom_[k];
    if (from > 0 && files[from - 1] >= fileRef) from = 0;
    std::size_t stride = 1;
    std::size_t end = from;
    while (end < files.size() && files[end] < fileRef) {
      from = end + 1;
      end += stride;
      stride *= 2;
    }
    const auto at = std::lower_bound(
        files.begin() + static_cast<std::ptrdiff_t>(from),
        files.begin() + static_cast<std::ptrdiff_t>(std::min(end, files.size())), fileRef);
    from = static_cast<std::size_t>(at - files.begin());
    return at != files.end() && *at == fileRef;
  }

  OpenIndex index_;
  const KeywordTable& table_;  // the walked table of terms_
  const QueryTerms& terms_;
  PhraseRecords& records_;
  const CountedWalk& walk_;  // the accepted entries, and where the page starts
  WorkLimit& work_;
  int sameAs_[kKeywordSlots];
  std::size_t lookups_[kKeywordSlots] = {};
  std::size_t nextGathering_[kKeywordSlots];
  bool gathered_[kKeywordSlots] = {};
  int gatherings_ = 0;
  bool testsOthers_[kKeywordSlots];  // some keyword other than j is required or excluded
  std::vector<std::int32_t> files_[kKeywordSlots];
  std::size_t searchFrom_[kKeywordSlots] = {};  // where InGathered's last search ended
};

// Puts the cursor on the first entry of keyword j's walk: the key itself, or for a prefix keyword
// the first key that begins with it. False when the keyword has no entries.
bool StartWalk(const OpenIndex& index, const Keyword& keyword, std::int32_t& value) {
  if (btindex::IndexFind(index.engine, index.handle, keyword.text, &value) ==
      btindex::Result::kFound) {
    return true;
  }
  if (!(keyword.flags & kPrefix)) return false;
  char key[kKeyCapacity + 1];
  return btindex::IndexGetKey(index.engine, index.handle, key, kKeyCapacity) ==
             btindex::Result::kOk &&
         KeyBeginsWith(key, keyword);
}

// The state of one query: accepted entries counted so far and the page being collected.
struct Paging {
  CountedWalk walk;  // counts the accepted entries
  bool more = false;
  ResultList results;
};

// Counts one accepted entry; false once the first entry beyond the page is reached.
bool TakeAccepted(Paging& paging, std::int32_t fileRef) {
  CountedWalk& walk = paging.walk;
  if (walk.counted >= walk.first + kResultsPerPage) {
    paging.more = true;
    return false;
  }
  if (walk.counted >= walk.first) (void)AddResult(paging.results, fileRef);
  ++walk.counted;
  return true;
}

// Walks the entries of keyword j; false when the query stops: its page is complete or the work
// limit is passed.
bool WalkKeyword(const OpenIndex& index, const KeywordTable& table, int j, Acceptance& acceptance,
                 Paging& paging, WorkLimit& work) {
  const Keyword& keyword = table.slots[j];
  std::int32_t value = 0;
  if (!work.Spend(1)) return false;
  if (!StartWalk(index, keyword, value)) return true;
  int gatherings = -1;  // what `lookups` was decided for
  bool lookups = false;
  char key[kKeyCapacity + 1];
  int sameKeyAhead = 0;  // entries after the cursor's in its leaf known to carry the key
  for (;;) {
    // An entry stepped onto, or a leaf passed whole (one block read), is one unit.
    if (!work.Spend(1)) return false;
    if (sameKeyAhead > 0) {
      --sameKeyAhead;
    } else {
      if (btindex::IndexGetKey(index.engine, index.handle, key, kKeyCapacity) !=
              btindex::Result::kOk ||
          !KeyMatches(key, keyword)) {
        return true;
      }
      if (!(keyword.flags & kPrefix)) sameKeyAhead = SameKeyAhead(index, keyword);
    }
    if (gatherings != acceptance.Gatherings()) {
      gatherings = acceptance.Gatherings();
      if (acceptance.NoneAcceptable(j)) return true;
      lookups = acceptance.NeedsLookups(j);
    }
    // Keys run in order, so a leaf whose first and last keys are the keyword's holds nothing
    // else; when no other keyword tests them, all of its entries count.
    if (!acceptance.TestsOthers(j)) {
      bool ended = false;
      const auto lastCounts = [&keyword](const char* last) { return KeyMatches(last, keyword); };
      if (PassWholeLeaf(index, lastCounts, paging.walk, value, ended)) {
        if (ended) return true;
        sameKeyAhead = 0;
        continue;
      }
    }
    const std::int32_t fileRef = value;
    // The look-ups of the other keywords move the cursor; it comes back to this entry after them.
    if (lookups && btindex::IndexSavePosition(index.engine, index.handle) != btindex::Result::kOk)
      return true;
    if (acceptance.IsAccepted(j, key, fileRef) && !TakeAccepted(paging, fileRef)) return false;
    if (lookups &&
        btindex::IndexRestorePosition(index.engine, index.handle, &value) != btindex::Result::kOk)
      return true;
    if (btindex::IndexNext(index.engine, index.handle, &value) != btindex::Result::kOk) return true;
  }
}

}  // namespace

void ParseSearchText(const char* text, KeywordTable& table) {
  table = KeywordTable{};
  PendingWord word;
  bool quoted = false;
  bool stop = false;
  for (const char* at = text; *at != '\0' && !stop; ++at) {
    const char c = *at;
    if (quoted && (c == ' ' || c == '+' || c == '-' || c == '*')) {
      word.Append(c, quoted);
      continue;
    }
    switch (c) {
      case ' ':
      case '\r':
      case '\n': EndWord(word, table, stop); break;
      case '"':
        quoted = !quoted;
        EndWord(word, table, stop);
        break;
      case '+':
        EndWord(word, table, stop);
        table.slots[table.count].flags |= kRequired;
        break;
      case '-':
        EndWord(word, table, stop);
        table.slots[table.count].flags |= kExcluded;
        break;
      case '*':
        table.slots[table.count].flags |= kPrefix;
        EndWord(word, table, stop);
        break;
      default: word.Append(c, quoted);
    }
  }
  if (!stop) EndWord(word, table, stop);
}

int RunKeywordQuery(SearchRequest& request, const char* searchText, std::int16_t page) {
  const KeywordTable& table = request.keywords;
  const config::Settings& settings = request.process.settings;
  if (!settings.SEARCHENABLE) return WritePageWithNotice(request, Notice::kSearchOff);
  if (searchText[0] == '\0' || table.count == 0) {
    return WritePageWithNotice(request, Notice::kNoWords);
  }
  btindex::IndexHandle* handle = KeptIndexHandle(request, request.process.keywordIndex,
                                                 request.process.site.KeywordIndex().path);
  if (handle == nullptr) return WritePageWithNotice(request, Notice::kIndexMissing);
  const OpenIndex index{request.process.engine, handle};
  Paging paging;
  paging.walk.first = static_cast<std::uint32_t>(page) * kResultsPerPage;
  const QueryTerms terms(table);
  PhraseRecords records(request);
  Acceptance acceptance(index, terms, records, paging.walk, request.work);
  for (int j = 0; j < table.count; ++j) {
    if (table.slots[j].flags & kExcluded) continue;
    if (!WalkKeyword(index, terms.walked, j, acceptance, paging, request.work)) break;
  }
  tmpl::PageContext& context = request.engine.page;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.moreResults = paging.more;
  TellWalkEnding(request, paging.walk.counted, paging.more);
  WriteResultPage(request, paging.results);
  return 0;
}

}  // namespace search
