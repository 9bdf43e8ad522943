// What the two search indexes hold: the contract between the generator that builds them and the
// programs that read them. Every entry's value is a FileRef; the keyword index's keys are file
// names and description words, the date index's keys are file dates. Everything that makes,
// takes apart, filters or parses those keys and values is here, and nowhere else.
//
// Results: nothing here fails; what is no key answers 0, false or nullopt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "shared/console/calendar.h"

namespace btindex {

// ---- FileRef --------------------------------------------------------------------------------
//
// The value of every entry: area number (the area's row in the AreaTable) in bits 0-15, file
// number (its entry in the area's FILES.IDX, its FileTable row) in bits 16-31. Entries with equal
// keys are ordered by it as a signed number, and result pages list files in that order.

struct FileRefParts {
  std::uint16_t areaNumber;
  std::uint16_t fileNumber;
};

constexpr std::int32_t MakeFileRef(std::uint16_t areaNumber, std::uint16_t fileNumber) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(fileNumber) << 16 | areaNumber);
}

constexpr FileRefParts SplitFileRef(std::int32_t fileRef) {
  const auto bits = static_cast<std::uint32_t>(fileRef);
  return {static_cast<std::uint16_t>(bits & 0xFFFF), static_cast<std::uint16_t>(bits >> 16)};
}

// ---- Keyword index keys ---------------------------------------------------------------------
//
// A file name, whole, whatever its length and characters; and each description word of 3 to 20
// ASCII letters and digits that is no stop word. Keys compare without regard to ASCII case.

inline constexpr std::size_t kMinIndexWord = 3;
inline constexpr std::size_t kMaxIndexWord = 20;

// The length under which a description word is entered, or 0 when it is not: one trailing '.'
// is dropped, then the word must be kMinIndexWord to kMaxIndexWord ASCII letters or digits and
// no stop word.
std::size_t IsIndexWord(std::string_view word);

// The stop words, in lower case: the words of 3 or more letters that no description enters.
std::span<const std::string_view> StopWords();

// True for the separators of description words: line ends, tabs and spaces.
constexpr bool IsWordSeparator(char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; }

// ---- Date index keys ------------------------------------------------------------------------
//
// The file date as eight digits, YYYYMMDD: fields as the packed date word holds them, without a
// test, so that the keys of all files have one length and sort as their dates do.

inline constexpr std::size_t kDateKeyLength = 8;
using DateKey = char[kDateKeyLength + 1];

// The key of a date, NUL-terminated.
void FormatDateKey(const console::CalendarDate& date, DateKey& key);
// The packed date word of a key read from the date index; nothing for a key that is no calendar
// date a packed word can hold (1980 to 2107).
std::optional<std::uint16_t> PackedDateOfKey(const DateKey& key);

// A date as a visitor writes it for the new-file search ("1999-05-07", "1999"), as a key to look
// up: the text without its separators (space - : , . CR LF TAB). A key shorter than eight digits
// stands for the first date it begins. At most kDateQueryLength digits.
inline constexpr int kDateQueryLength = 63;
// True with the digits in `key`; false when any other character is left or the digits exceed
// kDateQueryLength.
bool FormDateKey(const char* dateText, char (&key)[kDateQueryLength + 1]);
// True when a date text names a year, a month or a day of the calendar as a visitor writes one:
// its digits, split by the separators, in one group of 4 (YYYY), 6 (YYYYMM) or 8 (YYYYMMDD), or
// in two or three groups: a year of four digits (from 0001), a month of one or two (1 to 12) and
// a day of one or two that the month has. An empty text names none.
bool NamesCalendarDate(const char* dateText);

}  // namespace btindex
