#include "shared/site/site.h"

#include <cstdio>

#include "platform/ascii.h"
#include "shared/config/config.h"
#include "shared/config/locate.h"
#include "shared/console/calendar.h"
#include "shared/template/link.h"
#include "shared/template/sources.h"

namespace site {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         platform::EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The last component of a local path (either separator).
std::string_view LastComponent(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// A file in the folder of `path`, named after its file name cut at the first '.', with `suffix`.
// Only the file name is cut: a dot in a folder's name ("C:\WEB.OUT\") would otherwise put the
// file outside the index's folder, where the build may not write, where a name may be taken, or
// on another file system, over which the rename cannot put the index in place.
std::string BesideIt(std::string_view path, std::string_view suffix) {
  const std::size_t nameAt = path.size() - LastComponent(path).size();
  const std::size_t dot = path.find('.', nameAt);
  std::string beside(path.substr(0, dot));
  beside += suffix;
  return beside;
}

IndexFiles IndexIn(const config::Settings& settings, const char* fileName) {
  return IndexFilesOf(std::string(settings.HTMLPATH) + fileName);
}

}  // namespace

IndexFiles IndexFilesOf(std::string_view path) {
  return IndexFiles{std::string(path), BesideIt(path, ".Tmp"), BesideIt(path, ".Run")};
}

Site::Site() { config::LoadDefaults(settings); }

void Site::WatchSettingsFiles(platform::FolderNames& names) {
  sources_.clear();
  for (const std::string& name : settings.filesRead) sources_.emplace_back(names, name);
}

bool Site::ReadSettings(platform::FolderNames& names, const std::string& configName,
                        console::Report& report) {
  config::LoadDefaults(settings);
  const bool read = config::ReadConfig(names, configName.c_str(), settings, report);
  WatchSettingsFiles(names);
  return read;
}

bool Site::ReadLocatedSettings(platform::FolderNames& names, const char* argv0,
                               const char* programName, const char* defaultName,
                               console::Report& report) {
  const bool read =
      config::ReadLocatedConfig(names, argv0, programName, defaultName, settings, report);
  WatchSettingsFiles(names);
  return read;
}

bool Site::ReadAreas(platform::FolderNames& names, console::Report& report) {
  // Watched before it is read: a file replaced meanwhile is seen by the next look.
  const std::string areaFile = maxbase::AreaFileName(settings.MAXPATH, settings.AREADATFILE);
  sources_.emplace_back(names, areaFile);
  return maxbase::ReadAreaTable(names, areas, settings.MAXPATH, settings.AREADATFILE,
                                settings.INCLUDECDROM != 0, settings.LISTPRIVBELOW,
                                settings.LISTKEYAREAS != 0, report) == maxbase::kAreaTableRead;
}

Loaded Site::Load(platform::FolderNames& names, const char* argv0, const char* programName,
                  console::Report& report) {
  maxbase::FreeAreaTable(areas);
  const std::string rootName = std::string("\\") + config::kConfigFileName;
  if (!ReadLocatedSettings(names, argv0, programName, rootName.c_str(), report)) {
    return Loaded::kNoConfiguration;
  }
  return ReadAreas(names, report) ? Loaded::kSite : Loaded::kNoAreaTable;
}

bool Site::Changed() const {
  for (const platform::FileWatch& source : sources_) {
    if (source.Changed()) return true;
  }
  return false;
}

IndexFiles Site::KeywordIndex() const { return IndexIn(settings, settings.SEARCHINDEXFILE); }

IndexFiles Site::DateIndex() const { return IndexIn(settings, settings.FINDINDEXFILE); }

std::string Site::StaticSearchFolder() const {
  return std::string(settings.HTMLPATH) + config::kStaticSearchFolder;
}

bool Site::IsReservedName(std::string_view name) const {
  static constexpr std::string_view kBaseFiles[] = {"FAREA.DAT", "FILES.IDX", "FILES.DAT",
                                                    "FILES.DMP", "FILES.BBS"};
  for (std::string_view reserved : kBaseFiles) {
    if (platform::EqualsNoCase(name, reserved)) return true;
  }
  const std::string_view ownFiles[] = {LastComponent(tmpl::FieldText(settings.AREADATFILE)),
                                       LastComponent(tmpl::FieldText(settings.SEARCHINDEXFILE)),
                                       LastComponent(tmpl::FieldText(settings.FINDINDEXFILE))};
  for (std::string_view own : ownFiles) {
    if (!own.empty() && platform::EqualsNoCase(name, own)) return true;
  }
  return EndsWithNoCase(name, platform::kReplacementSuffix);
}

std::string Site::ListingPageAddress(const maxbase::AreaEntry& area, std::uint32_t fileNumber,
                                     const escape::CharRules& rules) const {
  return tmpl::ListingPageAddress(settings, area.name, fileNumber / kFilesPerPage, rules);
}

std::string FormDate(const platform::LocalDateTime& now, int daysBack) {
  const console::DayNumber today = console::DateToDayNumber(now.year, now.month, now.day);
  const console::CalendarDate back = console::DayNumberToDate(today - daysBack);
  char formatted[32];
  std::snprintf(formatted, sizeof formatted, "%04u-%02u-%02u", back.year, back.month, back.day);
  return formatted;
}

}  // namespace site
