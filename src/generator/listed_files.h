// The walk over every file the site lists, shared by the search indexes and the new files: the
// ordinary areas that are published, in table order, one area's rows at a time; and one area's
// file base read once for everything a run does with it (its listing pages, the run's totals,
// both search indexes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/run_state.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace generator {

// True for the rows whose files the site lists: ordinary areas that are published.
inline bool IsListedArea(const maxbase::AreaTable& areas, const maxbase::AreaEntry& area) {
  return maxbase::IsAreaPublished(areas, area) && area.division == maxbase::kOrdinaryArea;
}

// One area's file base as a run read it.
struct AreaFiles {
  std::uint16_t areaNumber = 0;       // its row in the area table
  bool read = false;                  // the files could be opened (ReadAreaFiles's result)
  bool rowsHoldDescriptions = false;  // read with them, and not yet set apart
  console::Report report;             // what the reader found wrong, to be printed where it is read
  maxbase::FileTable table;           // its rows
  std::uint32_t listedFiles = 0;      // rows that hold a file
  std::uint32_t kilobytes = 0;        // the files' sizes in whole kilobytes, summed file by file
  // The words of the descriptions that the keyword index takes, once set apart from the rows,
  // in row order, each as the index takes it (IsIndexWord): word n is the text from where word
  // n - 1 ends up to wordEnds[n], of row wordRows[n]. The rows then read as once their listing
  // pages are written: without descriptions.
  std::string wordText;
  std::vector<std::uint32_t> wordEnds;
  std::vector<std::uint16_t> wordRows;

  // Word n as set apart.
  std::string_view WordAt(std::size_t n) const;
};

// Reads the file base of the area in row `areaNumber`, with the descriptions or without them
// (ReadAreaFiles or ReadAreaFileSizes), into a table of MAXAREAFILES rows, which takes the
// storage of its descriptions from `spares` (strings a table gave up before).
std::shared_ptr<AreaFiles> ReadListedArea(platform::FolderNames& names,
                                          const config::Settings& settings,
                                          const maxbase::AreaTable& areas, std::size_t areaNumber,
                                          bool withDescriptions,
                                          std::vector<std::string> spares = {});
// Takes the descriptions out of the rows (once), with the words the keyword index takes from
// them set apart when `keepWords`; their storage stays among the table's spare descriptions.
void SetDescriptionsApart(AreaFiles& files, bool keepWords);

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
