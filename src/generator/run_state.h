// Run-wide values of the generator: the switch flags, the page counter and the shared position in
// the area table. One instance per process, set at start-up and advanced by the page writers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace generator {

struct RunState {
  bool QuietMode = false;      // -Q: no progress lines
  bool VerboseMode = false;    // -V: one progress line per index key
  bool DebugMode = false;      // -D: DEBUG lines at start-up
  bool CompareDates = true;    // cleared by -A: rewrite every area
  std::uint32_t PageCount = 0; // pages written or areas found up to date
  std::size_t AreaCursor = 0;  // next row of the area table to walk
};

// The generator's one RunState.
RunState& Run();

}  // namespace generator
