#include "search/phrase.h"

#include <cstring>
#include <string>

#include "search/search.h"
#include "search/work_limit.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace search {
namespace {

bool SameWord(std::string_view a, std::string_view b) {
  a = WordForm(a);
  b = WordForm(b);
  // Keys of different lengths differ: most words of a text are passed without comparing bytes.
  if (a.size() != b.size()) return false;
  return btindex::IndexCompareKeys(a.data(), static_cast<std::int16_t>(a.size()), b.data(),
                                   static_cast<std::int16_t>(b.size())) == 0;
}

// Calls found(first, count) for each place where the phrase's words stand one after the other
// among the words of `text` (the spans).
template <typename Found>
void ForEachOccurrence(std::string_view text, const std::vector<tmpl::TextSpan>& spans,
                       const Phrase& phrase, Found found) {
  const std::size_t n = phrase.words.size();
  if (n == 0) return;
  for (std::size_t first = 0; first + n <= spans.size(); ++first) {
    std::size_t k = 0;
    while (k < n && SameWord(text.substr(spans[first + k].begin,
                                         spans[first + k].end - spans[first + k].begin),
                             phrase.words[k])) {
      ++k;
    }
    if (k == n && !found(first, n)) return;
  }
}

// The first word of `text` at or after `at`; an empty span at the end.
tmpl::TextSpan NextWord(std::string_view text, std::size_t at) {
  while (at < text.size() && btindex::IsWordSeparator(text[at])) ++at;
  std::size_t end = at;
  while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
  return {at, end};
}

std::string_view WordAt(std::string_view text, const tmpl::TextSpan& word) {
  return text.substr(word.begin, word.end - word.begin);
}

// ForEachOccurrence's first place, with only the words that begin with the first word's letter
// cut, and each of them only as far as the comparison goes: most texts a walk tests never hold
// the phrase.
bool TextHoldsPhrase(std::string_view text, const Phrase& phrase) {
  const std::size_t n = phrase.words.size();
  if (n == 0) return false;
  bool holds = false;
  phrase.firstLetter.ForEach(text, [&](std::size_t begin) {
    std::size_t k = 0;
    for (tmpl::TextSpan word = NextWord(text, begin);
         k < n && word.begin < word.end && SameWord(WordAt(text, word), phrase.words[k]);
         word = NextWord(text, word.end)) {
      ++k;
    }
    holds = k == n;
    return !holds;
  });
  return holds;
}

}  // namespace

std::string_view WordForm(std::string_view word) {
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  return word;
}

void CutWords(std::string_view text, std::vector<tmpl::TextSpan>& words) {
  words.clear();
  ForEachWord(text, [&words](std::size_t begin, std::size_t end) {
    words.push_back({begin, end});
  });
}

Phrase ParsePhrase(std::string_view text) {
  Phrase phrase;
  std::vector<tmpl::TextSpan> spans;
  CutWords(text, spans);
  for (const tmpl::TextSpan& span : spans) {
    const std::string_view word = text.substr(span.begin, span.end - span.begin);
    if (phrase.words.empty()) phrase.firstLetter.Add(word[0]);
    phrase.words.push_back(word);
    if (const std::size_t length = btindex::IsIndexWord(word); length > 0) {
      phrase.lookedUp.push_back(word.substr(0, length));
    }
  }
  return phrase;
}

void AddPhraseSpans(std::string_view text, const std::vector<tmpl::TextSpan>& words,
                    const Phrase& phrase, std::vector<tmpl::TextSpan>& spans) {
  const std::size_t before = spans.size();  // the occurrences of this phrase follow
  ForEachOccurrence(text, words, phrase, [&](std::size_t first, std::size_t count) {
    for (std::size_t k = first; k < first + count; ++k) {
      // An occurrence that overlaps the one before it adds only its words after that one's.
      if (spans.size() > before && spans.back().end > words[k].begin) continue;
      const std::string_view word = text.substr(words[k].begin, words[k].end - words[k].begin);
      spans.push_back({words[k].begin, words[k].begin + WordForm(word).size()});
    }
    return true;
  });
}

bool FileHoldsPhrase(const maxbase::FileEntry& file, const Phrase& phrase) {
  const std::string_view name(file.name, strnlen(file.name, sizeof file.name));
  return TextHoldsPhrase(name, phrase) ||
         (file.description && TextHoldsPhrase(*file.description, phrase));
}

bool PhraseRecords::Holds(std::int32_t fileRef, const Phrase& phrase) {
  const btindex::FileRefParts parts = btindex::SplitFileRef(fileRef);
  if (!fetched_ || lastRef_ != fileRef) {
    fetched_ = true;
    lastRef_ = fileRef;
    last_.reset();
    area_ = nullptr;
    (void)request_.work.Spend(kRecordReadWork);
    SearchProcess& process = request_.process;
    const maxbase::AreaTable& areas = process.areas;
    if (parts.areaNumber < areas.entries.size()) {
      const maxbase::AreaEntry& area = areas.entries[parts.areaNumber];
      maxbase::AreaRecords& records = process.keptAreas.Records(
          request_.names, parts.areaNumber, process.settings.MAXPATH, area.listPath,
          area.downloadPath, process.settings.MAXAREAFILES);
      if (!records.Opened()) (void)request_.work.Spend(kAreaOpenWork);
      if (const std::size_t entries =
              process.keptAreas.KeepRecordNumbers(request_.names, parts.areaNumber)) {
        (void)request_.work.Spend(IndexReadWork(entries));
      }
      maxbase::FileEntry entry;
      if (records.Fetch(request_.names, parts.fileNumber, entry)) {
        last_ = std::move(entry);
        area_ = &records;
      }
    }
  }
  if (!last_ || !FileHoldsPhrase(*last_, phrase)) return false;
  // The file is most likely listed: its page then takes the record from here.
  if (area_ != nullptr) {
    area_->Remember(parts.fileNumber, *last_);
    area_ = nullptr;
  }
  return true;
}

}  // namespace search
