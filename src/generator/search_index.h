// The two search indexes the generator builds after its pages: the keyword index (every listed
// file under its name and under each usable word of its description) and the date index (every
// listed file under its date as YYYYMMDD). Each is built from scratch under a temporary name and
// then renamed over the previous file, so a search always opens a complete index, old or new.
// What the keys and values are is in shared/index/contents.h.
#pragma once

#include <string>
#include <string_view>

namespace generator {

// The final name cut at its first '.' (directory part included) with ".Tmp" appended; the whole
// name with ".Tmp" appended when it has no '.'.
std::string TemporaryIndexName(std::string_view finalName);

// Keyword index: Begin starts the engine and creates the temporary file (0, or -1 with nothing
// built); Fill enters every key and prints the progress and summary lines on the operator's
// console; Commit closes the file and puts it in place (0, or -1 when the new index could not be
// completed or renamed, said on standard error; the previous one stays). Fill and Commit only
// after Begin gave 0.
[[nodiscard]] int BeginKeywordIndex();
void FillKeywordIndex();
[[nodiscard]] int CommitKeywordIndex();

// Date index: the same three steps.
[[nodiscard]] int BeginDateIndex();
void FillDateIndex();
[[nodiscard]] int CommitDateIndex();

}  // namespace generator
