// The keys and values of the search indexes.
#include "shared/index/contents.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/ascii.h"

namespace btindex {
namespace {

// Words too common in BBS descriptions to find anything.
constexpr std::array<std::string_view, 50> kStopWords = {
    "1995", "1996", "all", "allows", "also", "and", "any", "application", "are", "based", "but",
    "can", "complete", "easy", "etc", "fast", "features", "file", "files", "for", "from",
    "includes", "into", "issue", "many", "more", "new", "not", "one", "program", "some", "subject",
    "system", "text", "that", "the", "them", "this", "under", "use", "using", "utility", "version",
    "very", "which", "will", "windows", "with", "you", "your"};

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A word of at most 16 characters in lower case as two numbers, the first character lowest and
// zeros after the last. Every description word is looked up, and comparing numbers costs a
// fraction of comparing texts. (First character highest, the table's bytes would read as the
// words backwards, which a spelling check of the programs takes for misspelt words.)
struct PackedWord {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  constexpr bool operator==(const PackedWord&) const = default;
};

constexpr PackedWord PackWord(std::string_view word) {
  PackedWord packed;
  for (std::size_t i = 0; i < 16; ++i) {
    const char letter = i < word.size() ? platform::ToLowerAscii(word[i]) : '\0';
    const auto c = static_cast<unsigned char>(letter);
    (i < 8 ? packed.high : packed.low) |= static_cast<std::uint64_t>(c) << (8 * (i % 8));
  }
  return packed;
}

constexpr std::size_t kLongestStopWord = 11;
static_assert(std::all_of(kStopWords.begin(), kStopWords.end(),
                          [](std::string_view w) { return w.size() <= kLongestStopWord; }));

// The stop words in an open-addressed table: a word is found, or found absent, at its hashed
// slot or a slot or two after it, without the mispredicted branches of a binary search.
constexpr std::size_t kStopWordSlots = 128;
static_assert(kStopWords.size() * 2 < kStopWordSlots);

constexpr std::size_t StopWordSlot(const PackedWord& word) {
  return static_cast<std::size_t>((word.high * 0x9e3779b97f4a7c15ULL) >> 57);
}

constexpr std::array<PackedWord, kStopWordSlots> kStopWordTable = [] {
  std::array<PackedWord, kStopWordSlots> table{};
  for (std::string_view word : kStopWords) {
    std::size_t slot = StopWordSlot(PackWord(word));
    while (table[slot].high != 0) slot = (slot + 1) % kStopWordSlots;
    table[slot] = PackWord(word);
  }
  return table;
}();

bool IsStopWord(std::string_view word) {
  if (word.size() > kLongestStopWord) return false;
  const PackedWord packed = PackWord(word);
  // An empty slot ends the search: no word packs to zeros.
  for (std::size_t slot = StopWordSlot(packed);; slot = (slot + 1) % kStopWordSlots) {
    if (kStopWordTable[slot] == packed) return true;
    if (kStopWordTable[slot].high == 0) return false;
  }
}

bool IsDateSeparator(char c) {
  return c == ' ' || c == '-' || c == ':' || c == ',' || c == '.' || c == '\r' || c == '\n' ||
         c == '\t';
}

}  // namespace

std::span<const std::string_view> StopWords() { return kStopWords; }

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

namespace {

// The value of a group of digits.
unsigned GroupValue(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

// A year of four digits from 0001, then, where given, a month of one or two digits (1 to 12) and
// a day of one or two that the month has.
bool IsYearMonthDay(std::string_view year, std::string_view month, std::string_view day) {
  if (year.size() != 4 || month.size() > 2 || day.size() > 2) return false;
  const unsigned y = GroupValue(year);
  if (y < 1) return false;
  if (month.empty()) return day.empty();
  const unsigned m = GroupValue(month);
  if (day.empty()) return m >= 1 && m <= 12;
  return console::IsCalendarDate(y, m, GroupValue(day));
}

}  // namespace

bool NamesCalendarDate(const char* dateText) {
  std::string_view groups[3];
  std::size_t count = 0;
  for (const char* at = dateText; *at != '\0';) {
    if (IsDateSeparator(*at)) {
      ++at;
      continue;
    }
    const char* start = at;
    while (*at >= '0' && *at <= '9') ++at;
    if (at == start || count == 3 || (*at != '\0' && !IsDateSeparator(*at))) return false;
    groups[count++] = std::string_view(start, static_cast<std::size_t>(at - start));
  }
  if (count != 1) return count > 1 && IsYearMonthDay(groups[0], groups[1], groups[2]);
  // One group: YYYY, YYYYMM or YYYYMMDD.
  const std::string_view digits = groups[0];
  if (digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return false;
  return IsYearMonthDay(digits.substr(0, 4), digits.substr(4, 2),
                        digits.substr(std::min<std::size_t>(6, digits.size())));
}

}  // namespace btindex
