// One run of the generator: the run-wide values (the switch flags, the page counter, the shared
// position in the area table), the site it publishes (Settings, AreaTable), the FileTable of the
// area at hand, what it learned of the folders it looked names up in, the template engine its
// pages are written with and the index engine through which it reads back an index it built.
// RunGenerator makes one and passes it to every page writer and index builder; nothing of it
// outlives the run. Its values belong to the thread that runs the index page walk; the threads
// that read and write ahead of the walk (area_work.h) only read the settings and the area table
// and look names up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/console/console.h"
#include "shared/console/report.h"
#include "shared/index/btree.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/site/site.h"
#include "shared/template/template.h"

namespace generator {

struct AreaFiles;
class AreaWork;

struct RunState {
  bool QuietMode = false;           // -Q: no progress lines
  bool VerboseMode = false;         // -V: one progress line per index key
  bool DebugMode = false;           // -D: DEBUG lines at start-up
  bool CompareDates = true;         // cleared by -A: rewrite every area
  std::uint32_t PageCount = 0;      // pages written plus areas found up to date
  std::size_t AreaCursor = 0;       // rows read so far by the index page walk
  std::uint16_t SkipCount = 0;      // unlisted division begins whose end rows must be passed over
  std::uint32_t WriteFailures = 0;  // pages and index files not written or not put in place
};

struct GeneratorRun {
  GeneratorRun() : engine({&settings, &areas, &files}) {}
  GeneratorRun(const GeneratorRun&) = delete;
  GeneratorRun& operator=(const GeneratorRun&) = delete;

  RunState state;
  platform::FolderNames names;
  site::Site site;
  config::Settings& settings = site.settings;
  maxbase::AreaTable& areas = site.areas;
  maxbase::FileTable files;
  tmpl::TemplateEngine engine;  // reads the three above, or the rows of the area at hand
  btindex::Engine indexEngine;  // reads the date index built in this run; stops with the run
  // During the index page walk: the areas read ahead of it, and the area it read last, whose rows
  // the engine reads (as the FileTable of that area).
  AreaWork* work = nullptr;
  std::shared_ptr<AreaFiles> areaAtHand;
};

// Writes what a reader reported: its messages on the console, each with its line on standard
// error, and its lines for standard error alone.
inline void PrintReport(const console::Report& report) {
  console::WriteReport(console::kStandardOutput, report, platform::StandardError());
}

}  // namespace generator
