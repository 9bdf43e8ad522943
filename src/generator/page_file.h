// What every generated page shares: its local path in HTMLPATH, the creation of its file with the
// error message when that fails, and the progress line of the page counter.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace generator {

// HTMLPATH, the base name, the suffix (page number or nothing), ".", HTMLEXTENSION.
std::string PageFilePath(std::string_view baseName, std::string_view suffix = {});

// Creates or replaces the page file; on failure prints the "opening output file" error and
// returns a file that is not open.
platform::File CreatePageFile(const std::string& path);

// Prints "%04lu <verb> <path in title case>" ending in a bare CR, unless QuietMode is set.
void PrintProgress(const char* verb, unsigned long number, const std::string& path);

// Counts a written page in PageCount and shows its "Writing" progress line.
void CountWrittenPage(const std::string& path);

}  // namespace generator
