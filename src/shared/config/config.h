// The configuration reader: built-in defaults, then one INI-style file (with its INCLUDEs) read
// over them into the Settings record. Only the [LISTORA] section is read; keys ignore letter case;
// "=", spaces and tabs separate the key from its values. The reader prints nothing: its messages
// go into the caller's report.
//
// Results: true when done, false when not (its messages and the failed open in the report); a
// value is kept or cut, never refused.
#pragma once

#include <string_view>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/console/report.h"

namespace config {

// Longest configuration line, line end included; the rest of a longer line is read as a further
// line.
inline constexpr int kConfigLineLength = 511;
// Most configuration files being read at once (the main file and the INCLUDEs that led to the
// current one). An INCLUDE beyond this depth fails as a recursive INCLUDE, so that one file reached
// under two different names cannot nest without end.
inline constexpr int kMaxIncludeDepth = 16;

// Sets every field to zero or empty, then the built-in defaults (the ten default texts, SITESENABLE
// on, CharMap entry i = i).
void LoadDefaults(Settings& settings);

// Reads the file's [LISTORA] section into the record over the values already there, its files
// looked up through `names`. True (1) on success, false (0) when the file cannot be opened (the
// report's failure says why), has no [LISTORA] header line, or an INCLUDE fails; after false the
// record holds whatever was read up to then. The INCLUDE messages ("\nERROR: Recursive INCLUDE
// avoided!\n", "\nERROR: Failed to load INCLUDE file %s!\n", the innermost first, each with the
// failed open behind it) and the lines about values taken otherwise than written go into `report`.
[[nodiscard]] bool ReadConfig(platform::FolderNames& names, const char* fileName,
                              Settings& settings, console::Report& report);

// Applies one CHARMAPnn line (the unchanged configuration line) to CharMap entries row*16 to
// row*16+15: up to 16 decimal values after the first "=", each stored as its low 8 bits. Rows
// outside 0..15 change nothing.
void ParseCharMapLine(const char* rawLine, int row, Settings& settings);

// True when a boolean value is on: "YES" or "ON" in any letter case.
bool IsOn(std::string_view value);

// True when CHARSET asks for pages in UTF-8: "UTF-8" or "UTF8" in any letter case. Any other
// value, and none, keeps the BBS's own bytes with CHARALLOWHIBIT and CharMap.
bool UsesUtf8(const Settings& settings);

}  // namespace config
