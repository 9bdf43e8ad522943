// The two search indexes the generator builds after its pages: the keyword index (every listed
// file under its name and under each usable word of its description) and the date index (every
// listed file under its date as YYYYMMDD). Each is built from scratch under a temporary name and
// then renamed over the previous file, so a search always opens a complete index, old or new.
// The value stored with every key is the file's FileRef.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/console/calendar.h"

namespace generator {

// Area number in bits 0-15, file number (row of the FileTable) in bits 16-31.
inline std::int32_t MakeFileRef(std::uint16_t areaNumber, std::uint16_t fileNumber) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(fileNumber) << 16 | areaNumber);
}

inline constexpr std::size_t kMinIndexWord = 3;
inline constexpr std::size_t kMaxIndexWord = 20;

// The length under which a description word is entered, or 0 when it is not: one trailing '.'
// is dropped, then the word must be 3 to 20 ASCII letters or digits and no stop word.
std::size_t IsIndexWord(std::string_view word);

// A date as the date index keys it: the eight digits YYYYMMDD, fields as they are.
void FormatDateKey(const console::CalendarDate& date, char (&key)[9]);

// The final name cut at its first '.' (directory part included) with ".Tmp" appended; the whole
// name with ".Tmp" appended when it has no '.'.
std::string TemporaryIndexName(std::string_view finalName);
// The same with ".Run": the temporary file of the entries sorted for the index, while they do
// not fit in memory.
std::string IndexRunsName(std::string_view finalName);

// Keyword index: Begin creates the temporary file (0, or -1 with nothing built); Fill offers every
// key and prints the progress and summary lines on the operator's console; Commit sorts the keys,
// writes the file and puts it in place (0, or -1 when the new index could not be completed, or
// renamed, or its folder flushed, said on standard error; the previous one stays unless it was
// replaced). Fill and Commit only after Begin gave 0.
[[nodiscard]] int BeginKeywordIndex();
void FillKeywordIndex();
[[nodiscard]] int CommitKeywordIndex();

// Date index: the same three steps.
[[nodiscard]] int BeginDateIndex();
void FillDateIndex();
[[nodiscard]] int CommitDateIndex();

}  // namespace generator
