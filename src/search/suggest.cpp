#include "search/suggest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/ascii.h"
#include "search/search.h"
#include "shared/cgi/cgi.h"
#include "shared/escape/escape.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

constexpr char kSuggestionsType[] = "application/x-suggestions+json";
// Keys are read back with room for 60 characters, as the walks read them.
constexpr std::int16_t kKeyCapacity = 60;

bool SameKey(std::string_view a, std::string_view b) {
  return btindex::IndexCompareKeys(a.data(), static_cast<std::int16_t>(a.size()), b.data(),
                                   static_cast<std::int16_t>(b.size())) == 0;
}

bool BeginsWith(std::string_view key, std::string_view prefix) {
  return key.size() >= prefix.size() && SameKey(key.substr(0, prefix.size()), prefix);
}

bool IsControl(char c) { return c == '+' || c == '-' || c == '"'; }

std::string Lowered(std::string_view key) {
  std::string lower(key);
  for (char& c : lower) c = platform::ToLowerAscii(c);
  return lower;
}

// Counts the entries of `key`, which the cursor is on, up to the end of the cursor's leaf or of
// the key's entries in it, and moves the cursor past them; false at the index's end, or when the
// work or a read ended the count. Keys run in order: when the leaf ends with the key, the rest
// of the leaf carries it. Otherwise the key ends inside the leaf: a key of one entry there (a
// file name) is passed with a step, and for one of more, a look-up past its last entry lands in
// the same leaf, so that the entries between are the difference of what the leaf holds after
// the cursor before and after the look-up.
bool CountKeyInLeaf(const OpenIndex& index, const char* key, std::uint32_t& entries,
                    WorkLimit& work) {
  std::int16_t rest = 0;
  char other[kKeyCapacity + 1];
  std::int32_t value = 0;
  if (btindex::IndexLeafRest(index.engine, index.handle, &rest, other, kKeyCapacity) !=
      btindex::Result::kOk) {
    return false;
  }
  if (SameKey(other, key)) {
    entries += static_cast<std::uint32_t>(rest);
    return btindex::IndexNextLeaf(index.engine, index.handle, &value) == btindex::Result::kOk;
  }
  ++entries;
  // Not the leaf's last entry (that one carries another key): the step stays in the leaf.
  if (btindex::IndexNext(index.engine, index.handle, &value) != btindex::Result::kOk ||
      btindex::IndexGetKey(index.engine, index.handle, other, kKeyCapacity) !=
          btindex::Result::kOk) {
    return false;
  }
  if (!SameKey(other, key)) return true;
  if (!work.Spend(1)) return false;
  std::int32_t past = INT32_MAX;
  const bool onLastValue =
      btindex::IndexFindEntry(index.engine, index.handle, key, &past) == btindex::Result::kFound;
  std::int16_t after = 0;
  if (btindex::IndexLeafRest(index.engine, index.handle, &after, other, kKeyCapacity) !=
          btindex::Result::kOk ||
      after >= rest) {
    return false;
  }
  entries += static_cast<std::uint32_t>(rest - 1 - after);
  // An entry of the key with the largest value is the cursor's own: it counts, and is passed.
  if (!onLastValue) return true;
  ++entries;
  return btindex::IndexNext(index.engine, index.handle, &value) == btindex::Result::kOk;
}

}  // namespace

std::vector<KeyCount> SuggestKeys(const OpenIndex& index, std::string_view prefix, std::size_t most,
                                  WorkLimit& work) {
  std::vector<KeyCount> keys;
  const std::string wanted(prefix);
  std::int32_t value = 0;
  if (prefix.empty() || !work.Spend(1)) return keys;
  const btindex::Result found =
      btindex::IndexFind(index.engine, index.handle, wanted.c_str(), &value);
  if (found != btindex::Result::kFound && found != btindex::Result::kGreater) return keys;
  char key[kKeyCapacity + 1];
  while (work.Spend(1)) {
    if (btindex::IndexGetKey(index.engine, index.handle, key, kKeyCapacity) != btindex::Result::kOk)
      break;
    if (keys.empty() || !SameKey(key, keys.back().key)) {
      if (!BeginsWith(key, prefix)) break;
      keys.push_back({key, 0});
    }
    if (!CountKeyInLeaf(index, key, keys.back().entries, work)) break;
  }
  // A key the work ended before it was counted is none to offer.
  if (!keys.empty() && keys.back().entries == 0) keys.pop_back();
  // The most entries first; the keys came in index order, which stable sorting keeps for ties.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const KeyCount& a, const KeyCount& b) { return a.entries > b.entries; });
  if (keys.size() > most) keys.resize(most);
  return keys;
}

TypedWord LastTypedWord(std::string_view text) {
  const std::size_t space = text.find_last_of(' ');
  std::size_t start = space == std::string_view::npos ? 0 : space + 1;
  while (start < text.size() && IsControl(text[start])) ++start;
  TypedWord typed{text.substr(0, start), text.substr(start)};
  if (typed.word.find_first_of("*\"") != std::string_view::npos) typed.word = {};
  return typed;
}

int AnswerSuggestions(SearchRequest& request) {
  const config::Settings& settings = request.process.settings;
  const std::string_view text = request.parameters.searchText;
  request.head.contentType = kSuggestionsType;
  std::vector<KeyCount> keys;
  const TypedWord typed = LastTypedWord(text);
  if (settings.SEARCHENABLE && !typed.word.empty()) {
    btindex::IndexHandle* handle = KeptIndexHandle(request, request.process.keywordIndex,
                                                   request.process.site.KeywordIndex().path);
    if (handle == nullptr) {
      request.head.status = cgi::kStatusServerError;
    } else {
      WorkLimit work(std::min(kSuggestionWork, settings.SEARCHWORKLIMIT));
      keys = SuggestKeys({request.process.engine, handle}, typed.word, kMostSuggestions, work);
    }
  }
  std::string answer = "[";
  escape::AppendJsonString(answer, text);
  answer += ",[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) answer += ',';
    escape::AppendJsonString(answer, std::string(typed.before) + Lowered(keys[i].key));
  }
  answer += "]]";
  request.output.WriteText(answer);
  return kExitAnswered;
}

}  // namespace search
