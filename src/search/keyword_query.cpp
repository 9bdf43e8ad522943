#include "search/keyword_query.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "search/intersection.h"
#include "search/leaf_pass.h"
#include "search/notice.h"
#include "search/paging.h"
#include "search/phrase.h"
#include "search/posting.h"
#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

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

bool KeyMatches(const char* key, const Keyword& keyword) {
  return KeysEqual(key, keyword) || ((keyword.flags & kPrefix) && KeyBeginsWith(key, keyword));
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

// Walks the entries of keyword j, which no other keyword tests: every one of them counts, and
// a leaf that holds nothing else before the page is counted whole. False when the query stops:
// its page is complete or the work limit is passed.
bool WalkUntested(const OpenIndex& index, const Keyword& keyword, Paging& paging, WorkLimit& work) {
  std::int32_t value = 0;
  if (!work.Spend(1)) return false;
  if (!StartWalk(index, keyword, value)) return true;
  char key[kKeyCapacity + 1];
  int sameKeyAhead = 0;  // entries after the cursor's in its leaf known to carry the key
  const auto lastCounts = [&keyword](const char* last) { return KeyMatches(last, keyword); };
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
    // Keys run in order, so a leaf whose first and last keys are the keyword's holds nothing
    // else.
    bool ended = false;
    if (PassWholeLeaf(index, lastCounts, paging.walk, value, ended)) {
      if (ended) return true;
      sameKeyAhead = 0;
      continue;
    }
    if (!TakeAccepted(paging, value)) return false;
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
  PhraseRecords records(request);
  KeywordJoin join(index, table, records, request.work);
  for (int j = 0; j < table.count; ++j) {
    if (table.slots[j].flags & kExcluded) continue;
    const bool going = join.TestsOthers(j)
                           ? join.Walk(j, paging)
                           : WalkUntested(index, table.slots[j], paging, request.work);
    if (!going) break;
  }
  tmpl::PageContext& context = request.engine.page;
  context.pageNumber = static_cast<std::uint16_t>(page + 1);
  context.moreResults = paging.more;
  TellWalkEnding(request, paging.walk.counted, paging.more);
  WriteResultPage(request, paging.results);
  return 0;
}

}  // namespace search
