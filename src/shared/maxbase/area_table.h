// The file areas of the BBS, read once per run from the Maximus area definition file (FAREA.DAT)
// into the AreaTable. An area's position in the table is its area number in the search indexes.
// The byte layout of FAREA.DAT is in layout.h.
//
// Results: the file base readers answer true when they read and false when not; ReadAreaTable
// keeps the codes it is documented with, kAreaTableRead (0) and kAreaTableNotRead (-1). The
// readers print nothing: what they have to say goes into the caller's report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/layout.h"

namespace maxbase {

inline constexpr int kAreaTableCapacity = 2800;
inline constexpr std::uint16_t kHiddenLevel = 65535;

enum Division : std::int16_t { kOrdinaryArea = 0, kDivisionBegin = 1, kDivisionEnd = 2 };

struct AreaEntry {
  std::string name;          // title-cased; base name of the area's listing page
  std::string downloadPath;  // directory of the files and, by default, of the file database
  std::string listPath;      // when not empty, names the file database instead
  std::string description;
  std::uint16_t level = kHiddenLevel;  // privilege level needed to see the area
  std::int16_t division = kOrdinaryArea;
};

// How PrivilegeLevel answers for a name it does not know: an area with an unknown privilege is
// hidden (65535), an unknown LISTPRIVBELOW threshold lets nothing through (0).
enum PrivilegeMode { kAreaMode, kThresholdMode };

struct AreaTable {
  std::vector<AreaEntry> entries;  // at most kAreaTableCapacity, in file order
  // LISTPRIVBELOW as a level (threshold mode); an area is published when its level is below it.
  std::uint16_t publishBelow = 0;
  // The Maximus build whose layout the area file was read in (kUndecided when no area had
  // extension entries, since both then read alike).
  BaseLayout layout = BaseLayout::kUndecided;
};

inline constexpr int kAreaTableRead = 0;
inline constexpr int kAreaTableNotRead = -1;

// The local path of the area file: `areaFile` (FAREA.DAT when empty) in the folder `maxPath`.
std::string AreaFileName(const char* maxPath, const char* areaFile);
// Fills the table from `areaFile` ("FAREA.DAT" when null or empty) in the Maximus directory
// `maxPath`, looked up through `names`, and converts `listPrivBelow` into publishBelow.
// kAreaTableRead on success (also when no area was taken), kAreaTableNotRead when the file cannot
// be opened (the report's failure says why), its buffer cannot be had, or its layout is neither
// or both of the OS/2 and the UNIX one (the table is then empty, and the report has the reason for
// the diagnostic stream). The 2800th area adds "\aWARNING: Maximum file areas exceeded!\n" to the
// report. Reading never leaves an area's heap: a text offset at or beyond the heap's length reads
// as the empty text, and a text without its zero byte ends at the heap's end. A download path that
// ends in "\/" (the UNIX build's form of a path ending in "\") is stored ending in "\".
[[nodiscard]] int ReadAreaTable(platform::FolderNames& names, AreaTable& table, const char* maxPath,
                                const char* areaFile, bool includeCdRom, const char* listPrivBelow,
                                bool listKeyAreas, console::Report& report);
// What the table's layout means, for diagnostics ("UNIX (12-byte extension entries)").
const char* DescribeAreaLayout(BaseLayout layout);
// Releases every entry's texts and empties the table.
void FreeAreaTable(AreaTable& table);

// True when the entry's level is below the table's LISTPRIVBELOW threshold.
bool IsAreaPublished(const AreaTable& table, const AreaEntry& entry);

// The level of the privilege name that starts `text` (any case; cut at the first space, and at
// the first "/" when `listKeyAreas` is on; TWIT and DISGRACE are aliases). An unknown name gives
// 65535 in area mode and 0 in threshold mode.
std::uint16_t PrivilegeLevel(const char* text, PrivilegeMode mode = kAreaMode,
                             bool listKeyAreas = false);

}  // namespace maxbase
