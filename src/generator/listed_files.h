// The walk over every file the site lists, shared by the search indexes and the new files: the
// ordinary areas that are published, in table order, one area's rows at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "generator/run_state.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace generator {

// Reads one area's rows into the FileTable, with or without their descriptions.
using AreaReader = bool (*)(platform::FolderNames&, maxbase::FileTable&, const char*,
                            const std::string&, const std::string&, console::Report&);

// Calls enter(areaNumber, fileNumber, row) for every file of every listed ordinary area of the
// run, in table order, reading one area at a time into the run's FileTable with `read`. What the
// reader reports is printed after each area, where it then stands among the console lines.
template <typename Enter>
void ForEachListedFile(GeneratorRun& run, AreaReader readArea, Enter enter) {
  const maxbase::AreaTable& areas = run.areas;
  maxbase::FileTable& files = run.files;
  const config::Settings& settings = run.settings;
  for (std::size_t a = 0; a < areas.entries.size(); ++a) {
    const maxbase::AreaEntry& area = areas.entries[a];
    if (!maxbase::IsAreaPublished(areas, area) || area.division != maxbase::kOrdinaryArea) continue;
    console::Report report;
    const bool read =
        readArea(run.names, files, settings.MAXPATH, area.listPath, area.downloadPath, report);
    PrintReport(report);
    if (!read) continue;
    for (std::size_t f = 0; f < files.rows.size(); ++f) {
      const maxbase::FileEntry& row = files.rows[f];
      if (!row.IsEmpty()) {
        enter(static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(f), row);
      }
    }
    maxbase::FreeFileDescriptions(files);
  }
}

}  // namespace generator
