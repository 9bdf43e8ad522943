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

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         platform::EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The last component of a local path (either separator).
std::string_view LastComponent(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The name after the download link prefix of `area`, when the address starts with that prefix
// and goes on with one name; empty otherwise.
std::string_view NameInArea(const config::Settings& settings, const maxbase::AreaEntry& area,
                            std::string_view address) {
  char prefix[tmpl::kFileLinkPrefixSize];
  tmpl::BuildFileLinkPrefix(settings, area, prefix);
  const std::optional<std::string> link =
      AbsoluteLinkPath(prefix, tmpl::FieldText(settings.HTMLLINKPATH));
  const std::optional<std::string> decoded = link ? DecodeAddress(*link) : std::nullopt;
  if (!decoded || !address.starts_with(*decoded)) return {};
  const std::string_view name = address.substr(decoded->size());
  return name.find('/') == std::string_view::npos ? name : std::string_view();
}

std::string FileInFolder(const char* maxPath, const std::string& folder, std::string_view name) {
  std::string path = maxbase::DataPath(maxPath, folder);
  if (!path.empty() && !platform::IsSeparator(path.back())) path += '\\';
  return path + std::string(name);
}

bool IsAreaFolder(const config::Settings& settings, const maxbase::AreaEntry& area,
                  const std::string& hostFolder) {
  return platform::FollowedFolder(maxbase::DataPath(settings.MAXPATH, area.downloadPath)) ==
         hostFolder;
}

// True when the host folder is the download folder of a published ordinary area, `own` first.
bool IsPublishedFolder(const config::Settings& settings, const maxbase::AreaTable& areas,
                       const maxbase::AreaEntry& own, const std::string& hostFolder) {
  if (IsAreaFolder(settings, own, hostFolder)) return true;
  for (const maxbase::AreaEntry& area : areas.entries) {
    if (area.division == maxbase::kOrdinaryArea && maxbase::IsAreaPublished(areas, area) &&
        IsAreaFolder(settings, area, hostFolder)) {
      return true;
    }
  }
  return false;
}

// The taken row of the area named `name` into `file`; false when the area's file base has none
// (or cannot be read).
bool FindRow(const config::Settings& settings, const maxbase::AreaEntry& area,
             std::string_view name, maxbase::FileTable& files, ListedFile& file) {
  files.capacity = settings.MAXAREAFILES;
  if (!maxbase::ReadAreaFileSizes(files, settings.MAXPATH, area.listPath, area.downloadPath)) {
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
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 32 || byte == 127) return false;
  }
  return true;
}

bool IsReservedName(const config::Settings& settings, std::string_view name) {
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

bool FindListedFile(const config::Settings& settings, const maxbase::AreaTable& areas,
                    std::string_view address, ListedFile& file, std::string& why) {
  maxbase::FileTable files;
  bool prefixMatched = false;
  for (std::size_t a = 0; a < areas.entries.size(); ++a) {
    const maxbase::AreaEntry& area = areas.entries[a];
    if (area.division != maxbase::kOrdinaryArea || !maxbase::IsAreaPublished(areas, area)) continue;
    const std::string_view name = NameInArea(settings, area, address);
    if (name.empty()) continue;
    prefixMatched = true;
    if (!FindRow(settings, area, name, files, file)) continue;
    if (!IsPlainFileName(file.name)) {
      why = "the file base of area " + area.name + " names no plain file here";
      return false;
    }
    if (IsReservedName(settings, file.name)) {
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

bool OpenListedFile(const config::Settings& settings, const maxbase::AreaTable& areas,
                    const ListedFile& file, platform::ServedFile& served, std::string& why) {
  const maxbase::AreaEntry& own = areas.entries[file.areaIndex];
  std::string reason;
  if (!platform::OpenServedFile(file.localPath, served, reason)) {
    why = "area " + own.name + " lists " + file.name + ", which " + reason;
    return false;
  }
  if (IsPublishedFolder(settings, areas, own, served.hostFolder)) return true;
  why = "area " + own.name + " lists " + file.name + ", which leads to " + served.hostPath +
        ", outside the folders of the published areas";
  served = platform::ServedFile();
  return false;
}

}  // namespace download
