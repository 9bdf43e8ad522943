// Run-wide values of the generator: the switch flags, the page counter, the shared position in the
// area table, and the process's Settings, AreaTable and FileTable. One instance of each per
// process, set at start-up and advanced by the page writers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/template.h"

namespace generator {

struct RunState {
  bool QuietMode = false;      // -Q: no progress lines
  bool VerboseMode = false;    // -V: one progress line per index key
  bool DebugMode = false;      // -D: DEBUG lines at start-up
  bool CompareDates = true;    // cleared by -A: rewrite every area
  std::uint32_t PageCount = 0; // pages written plus areas found up to date
  std::size_t AreaCursor = 0;  // rows read so far by the index page walk
  std::uint16_t SkipCount = 0; // unlisted division begins whose end rows must be passed over
  std::uint32_t WriteFailures = 0;  // pages and index files not written or not put in place
};

RunState& Run();
config::Settings& Settings();
maxbase::AreaTable& Areas();
maxbase::FileTable& Files();
// The run's template engine, bound to its Settings, AreaTable and FileTable.
tmpl::TemplateEngine& Engine();

}  // namespace generator
