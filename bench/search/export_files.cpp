// Writes every listed file of a BBS as one tab-separated line (file name, date as YYYY-MM-DD,
// description with tabs and line ends turned into spaces), in the order the search indexes take
// them, so that a peer can load exactly the texts the generator indexes.
//   export_files MAXPATH LISTPRIVBELOW [--rows] > files.tsv   (drive letters through
//   LISTORA_DRIVES)
// With --rows each line also names the file's area and size, which a result row shows.
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

int main(int argc, char** argv) {
  const bool rows = argc == 4 && std::string(argv[3]) == "--rows";
  if (argc != 3 && !rows) {
    std::fprintf(stderr, "usage: export_files MAXPATH LISTPRIVBELOW [--rows]\n");
    return 2;
  }
  // What the readers report goes to standard error: standard output carries the lines alone.
  platform::FolderNames names;
  console::Report report;
  maxbase::AreaTable areas;
  const int areasRead =
      maxbase::ReadAreaTable(names, areas, argv[1], "", false, argv[2], false, report);
  console::DiagnoseReport(report, platform::StandardError());
  if (areasRead != 0) return 1;
  maxbase::FileTable files;
  for (const maxbase::AreaEntry& area : areas.entries) {
    if (!maxbase::IsAreaPublished(areas, area) || area.division != maxbase::kOrdinaryArea) continue;
    report = {};
    const bool read =
        maxbase::ReadAreaFiles(names, files, argv[1], area.listPath, area.downloadPath, report);
    console::DiagnoseReport(report, platform::StandardError());
    if (!read) continue;
    for (const maxbase::FileEntry& row : files.rows) {
      if (row.IsEmpty()) continue;
      std::string text = row.description.value_or("");
      for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n' || c == '"') c = ' ';
      }
      std::printf("%s\t%04u-%02u-%02u\t%s", row.name, 1980u + (row.date >> 9),
                  (row.date >> 5) & 15u, row.date & 31u, text.c_str());
      if (rows) std::printf("\t%s\t%u", area.name.c_str(), row.size);
      std::printf("\n");
    }
    maxbase::FreeFileDescriptions(files);
  }
  maxbase::FreeAreaTable(areas);
  return 0;
}
