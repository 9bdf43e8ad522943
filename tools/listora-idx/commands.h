// The operator's index tool: check, dump, add and find on one index file. Each command returns
// the process exit code: 0 done, 1 the file is unsound or an operation failed, 2 bad usage.
#pragma once

#include "file_refs.h"

namespace idxtool {

// Runs the integrity check and prints a one-line summary or the first violation.
int RunCheck(const char* path);
// Prints every entry in order: key, tab, value, LF.
int RunDump(const char* path);
// Inserts the "key<TAB>value" lines of standard input (duplicate keys allowed); `create` starts a
// new file first. Entries already present are counted, not added twice; a key longer than the
// index can hold is refused with a line naming it, the others still go in, and the result is 1.
int RunAdd(const char* path, bool create);
// Prints the IndexFind result, then the entries from the cursor on while the key matches, each
// with the area and file its value stands for.
int RunFind(const char* path, const char* key, const FileRefNames& names);

}  // namespace idxtool
