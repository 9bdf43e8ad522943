#include "download/listed_file.h"

#include <vector>

#include "download/address.h"
#include "platform/ascii.h"
#include "platform/platform.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/link.h"
#include "shared/template/sources.h"

namespace download {
namespace {

// The name after the download link prefix of `area`, when the address starts with that prefix
// and goes on with one name; empty otherwise.
std::string_view NameInArea(const config::Settings& settings, const maxbase::AreaEntry& area,
                            std::string_view address) {
  char prefix[tmpl::kFileLinkPrefixSize];
  tmpl::BuildFileLinkPrefix(settings, area, prefix);
  const std::optional<std::string> link =
      AbsoluteLinkPath(prefix, tmpl::FieldText(settings.HTMLLINKPATH));
  // The prefix is decoded because the address already is; otherwise a "%20" in it could not match
  // a space. An area whose link gives no path, or does not decode, matches nothing.
  const std::optional<std::string> decoded = link ? DecodeAddress(*link) : std::nullopt;
  if (!decoded || !address.starts_with(*decoded)) return {};
  const std::string_view name = address.substr(decoded->size());
  // With the prefix "/files/", "/files/a.zip" leaves "a.zip", while "/files/x/a.zip" leaves
  // "x/a.zip" and is refused. An address equal to the prefix leaves an empty name, which the
  // caller takes as no match.
  return name.find('/') == std::string_view::npos ? name : std::string_view();
}

std::string FileInFolder(const char* maxPath, const std::string& folder, std::string_view name) {
  std::string path = maxbase::DataPath(maxPath, folder);
  if (!path.empty() && !platform::IsSeparator(path.back())) path += '\\';
  return path + std::string(name);
}

bool IsAreaFolder(platform::FolderNames& names, const config::Settings& settings,
                  const maxbase::AreaEntry& area, const std::string& hostFolder) {
  return platform::FollowedFolder(names, maxbase::DataPath(settings.MAXPATH, area.downloadPath)) ==
         hostFolder;
}

// True when the host folder is the download folder of a published ordinary area, `own` first.
bool IsPublishedFolder(platform::FolderNames& names, const site::Site& site,
                       const maxbase::AreaEntry& own, const std::string& hostFolder) {
  if (IsAreaFolder(names, site.settings, own, hostFolder)) return true;
  for (const maxbase::AreaEntry& area : site.areas.entries) {
    if (area.division == maxbase::kOrdinaryArea && maxbase::IsAreaPublished(site.areas, area) &&
        IsAreaFolder(names, site.settings, area, hostFolder)) {
      return true;
    }
  }
  return false;
}

// The taken row of the area named `name` into `file`; false when the area's file base has none
// (or cannot be read, which the report says).
bool FindRow(platform::FolderNames& names, const config::Settings& settings,
             const maxbase::AreaEntry& area, std::string_view name, maxbase::FileTable& files,
             ListedFile& file, console::Report& report) {
  files.capacity = settings.MAXAREAFILES;
  if (!maxbase::ReadAreaFileSizes(names, files, settings.MAXPATH, area.listPath, area.downloadPath,
                                  report)) {
    return false;
  }
  // A link names the file by its stored bytes (escaped), so the decoded name is the stored one.
  for (std::size_t number = 0; number < files.rows.size(); ++number) {
    const maxbase::FileEntry& row = files.rows[number];
    if (!row.IsEmpty() && name == row.name) {
      file.name = row.name;
      file.fileNumber = static_cast<std::uint16_t>(number);
      return true;
    }
  }
  return false;
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Where char is signed, bytes from 128 up are negative and would pass for control bytes; the
    // cast keeps such names acceptable.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 32 || byte == 127) return false;
  }
  return true;
}

bool FindListedFile(platform::FolderNames& names, const site::Site& site, std::string_view address,
                    ListedFile& file, std::string& why, console::Report& report) {
  const config::Settings& settings = site.settings;
  const maxbase::AreaTable& areas = site.areas;
  maxbase::FileTable files;
  bool prefixMatched = false;
  for (std::size_t a = 0; a < areas.entries.size(); ++a) {
    const maxbase::AreaEntry& area = areas.entries[a];
    if (area.division != maxbase::kOrdinaryArea || !maxbase::IsAreaPublished(areas, area)) continue;
    const std::string_view name = NameInArea(settings, area, address);
    if (name.empty()) continue;
    prefixMatched = true;
    if (!FindRow(names, settings, area, name, files, file, report)) continue;
    if (!IsPlainFileName(file.name)) {
      why = "the file base of area " + area.name + " names no plain file here";
      return false;
    }
    if (site.IsReservedName(file.name)) {
      why = "area " + area.name + " lists " + file.name + ", a data file, which is never served";
      return false;
    }
    file.areaIndex = a;
    file.localPath = FileInFolder(settings.MAXPATH, area.downloadPath, file.name);
    return true;
  }
  why = prefixMatched ? "no listed file of the areas at this address has that name"
                      : "no published area is linked at this address";
  return false;
}

bool OpenListedFile(platform::FolderNames& names, const site::Site& site, const ListedFile& file,
                    platform::ServedFile& served, std::string& why) {
  const maxbase::AreaEntry& own = site.areas.entries[file.areaIndex];
  std::string reason;
  if (!platform::OpenServedFile(names, file.localPath, served, reason)) {
    why = "area " + own.name + " lists " + file.name + ", which " + reason;
    return false;
  }
  if (IsPublishedFolder(names, site, own, served.hostFolder)) return true;
  why = "area " + own.name + " lists " + file.name + ", which leads to " + served.hostPath +
        ", outside the folders of the published areas";
  served = platform::ServedFile();
  return false;
}

}  // namespace download
