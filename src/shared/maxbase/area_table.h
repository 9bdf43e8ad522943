// The file areas of the BBS, read once per run from the Maximus area definition file (FAREA.DAT)
// into the AreaTable. An area's position in the table is its area number in the search indexes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

struct AreaTable {
  std::vector<AreaEntry> entries;  // at most kAreaTableCapacity, in file order
};

// Fills the table from `areaFile` in the Maximus directory `maxPath`. Returns 0 on success (also
// when no area was taken), -1 when the file cannot be opened or its buffer cannot be had.
[[nodiscard]] int ReadAreaTable(AreaTable& table, const char* maxPath, const char* areaFile,
                                bool includeCdRom, const char* listPrivBelow, bool listKeyAreas);
void FreeAreaTable(AreaTable& table);

// The level of a Maximus privilege name (any case); 65535 when the name is not known.
std::uint16_t PrivilegeLevel(const char* name);

}  // namespace maxbase
