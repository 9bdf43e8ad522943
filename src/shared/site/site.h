// The BBS site as every program sees it: its settings and its area table, the files they were
// read from (watched, so that a resident program learns when to read them again), and each name
// derived from them that more than one program needs: where the search indexes and their
// temporary and run files are, which names are the BBS's and our own data, the address of the
// listing page that shows a file, the date the search form offers. Each program loads one and
// asks it; the readers' messages come back in a report for the program to write where they belong.
//
// Results: the reading steps answer true when done, false when not, with what went wrong in the
// caller's report; Load answers with how far it got.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/console/report.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"

namespace site {

// Files on one listing page; file number n of an area is on page n / kFilesPerPage (0 first).
inline constexpr std::uint32_t kFilesPerPage = 200;
// The new-file search form offers the date this many days back.
inline constexpr int kFormDateDaysBack = 30;

// One search index: its file in HTMLPATH, the temporary file a build writes before it takes the
// file's place, and the file in which the build's sort spills its runs, both beside the index and
// named after its file name cut at its first '.', then ".Tmp" or ".Run" ("lrasrch.idx" gives
// "lrasrch.Tmp", also in "C:\WEB.OUT\").
struct IndexFiles {
  std::string path;
  std::string temporaryPath;
  std::string runsPath;
};
// The files of the index whose final local path is `path`.
IndexFiles IndexFilesOf(std::string_view path);

// How far Load got.
enum class Loaded { kSite, kNoConfiguration, kNoAreaTable };

class Site {
 public:
  // The built-in defaults, and no areas.
  Site();
  Site(const Site&) = delete;
  Site& operator=(const Site&) = delete;

  // Reads the configuration file `configName` over the defaults: false when it does not read
  // (ReadConfig's rule). Its files are watched from then on.
  [[nodiscard]] bool ReadSettings(platform::FolderNames& names, const std::string& configName,
                                  console::Report& report);
  // Reads the first configuration file that LocateConfig offers and that reads whole: LISTORA_INI,
  // the file Listora.Ptr names (beside the program found through `argv0` and `programName`),
  // `defaultName`. False when none reads.
  [[nodiscard]] bool ReadLocatedSettings(platform::FolderNames& names, const char* argv0,
                                         const char* programName, const char* defaultName,
                                         console::Report& report);
  // Reads the area table that the settings name (MAXPATH, AREADATFILE, INCLUDECDROM,
  // LISTPRIVBELOW, LISTKEYAREAS), watched from then on: false when it cannot be read.
  [[nodiscard]] bool ReadAreas(platform::FolderNames& names, console::Report& report);
  // Both, as a web program loads its site: the first configuration that reads (the default
  // "\Listora.Ini" in the root), then its area table.
  [[nodiscard]] Loaded Load(platform::FolderNames& names, const char* argv0,
                            const char* programName, console::Report& report);
  // True when a file the site was read from now stands for another file or another version of
  // it, so that a resident program reads the site again.
  bool Changed() const;

  // Where the indexes are, from HTMLPATH, SEARCHINDEXFILE and FINDINDEXFILE.
  IndexFiles KeywordIndex() const;
  IndexFiles DateIndex() const;
  // The folder in HTMLPATH that holds the static search (config::kStaticSearchFolder).
  std::string StaticSearchFolder() const;
  // True for the names of the BBS's and Listora's own data, which are never downloads whatever a
  // file base says: FAREA.DAT and AREADATFILE, FILES.IDX/DAT/DMP/BBS, the two search index files
  // and every temporary file (".Tmp"), in any letter case.
  bool IsReservedName(std::string_view name) const;
  // The address of the listing page that shows file number `fileNumber` of `area`, as the page
  // links of a listing write it.
  std::string ListingPageAddress(const maxbase::AreaEntry& area, std::uint32_t fileNumber,
                                 const escape::CharRules& rules) const;

  config::Settings settings;
  maxbase::AreaTable areas;

 private:
  void WatchSettingsFiles(platform::FolderNames& names);

  std::vector<platform::FileWatch> sources_;  // the configuration files and the area file read
};

// The date `daysBack` days before `now` as the search form shows it: "YYYY-MM-DD".
std::string FormDate(const platform::LocalDateTime& now, int daysBack = kFormDateDaysBack);

}  // namespace site
