// The keys and values of the search indexes.
#include "shared/index/contents.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"

namespace btindex {
namespace {

// Words too common in BBS descriptions to find anything, in ascending order for the binary search.
constexpr std::array<std::string_view, 50> kStopWords = {
    "1995", "1996", "all", "allows", "also", "and", "any", "application", "are", "based", "but",
    "can", "complete", "easy", "etc", "fast", "features", "file", "files", "for", "from",
    "includes", "into", "issue", "many", "more", "new", "not", "one", "program", "some", "subject",
    "system", "text", "that", "the", "them", "this", "under", "use", "using", "utility", "version",
    "very", "which", "will", "windows", "with", "you", "your"};
static_assert(std::is_sorted(kStopWords.begin(), kStopWords.end()));

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `word` has at most kMaxIndexWord characters.
bool IsStopWord(std::string_view word) {
  char lower[kMaxIndexWord];
  for (std::size_t i = 0; i < word.size(); ++i) lower[i] = platform::ToLowerAscii(word[i]);
  return std::binary_search(kStopWords.begin(), kStopWords.end(),
                            std::string_view(lower, word.size()));
}

bool IsDateSeparator(char c) {
  return c == ' ' || c == '-' || c == ':' || c == ',' || c == '.' || c == '\r' || c == '\n' ||
         c == '\t';
}

}  // namespace

std::size_t IsIndexWord(std::string_view word) {
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.size() < kMinIndexWord || word.size() > kMaxIndexWord) return 0;
  if (!std::all_of(word.begin(), word.end(), IsAsciiAlnum)) return 0;
  if (IsStopWord(word)) return 0;
  return word.size();
}

void FormatDateKey(const console::CalendarDate& date, DateKey& key) {
  auto put = [&key](int at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) {
      key[at + i] = static_cast<char>('0' + value % 10);
    }
  };
  put(0, date.year, 4);
  put(4, date.month, 2);
  put(6, date.day, 2);
  key[kDateKeyLength] = '\0';
}

std::optional<std::uint16_t> PackedDateOfKey(const DateKey& key) {
  unsigned year = 0, month = 0, day = 0;
  for (std::size_t i = 0; i < kDateKeyLength; ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
    unsigned& field = i < 4 ? year : i < 6 ? month : day;
    field = field * 10 + static_cast<unsigned>(key[i] - '0');
  }
  if (year < 1980 || year > 1980 + 127 || !console::IsCalendarDate(year, month, day)) {
    return std::nullopt;
  }
  return console::PackDate(year, month, day);
}

bool FormDateKey(const char* dateText, char (&key)[kDateQueryLength + 1]) {
  int length = 0;
  for (const char* at = dateText; *at != '\0'; ++at) {
    if (IsDateSeparator(*at)) continue;
    if (*at < '0' || *at > '9' || length == kDateQueryLength) return false;
    key[length++] = *at;
  }
  key[length] = '\0';
  return true;
}

}  // namespace btindex
