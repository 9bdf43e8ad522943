#include "generator/listed_files.h"

namespace generator {

std::shared_ptr<AreaFiles> ReadListedArea(platform::FolderNames& names,
                                          const config::Settings& settings,
                                          const maxbase::AreaTable& areas, std::size_t areaNumber,
                                          bool withDescriptions) {
  auto files = std::make_shared<AreaFiles>();
  const maxbase::AreaEntry& area = areas.entries[areaNumber];
  files->areaNumber = static_cast<std::uint16_t>(areaNumber);
  files->withDescriptions = withDescriptions;
  files->table.capacity = settings.MAXAREAFILES;
  const AreaReader read = withDescriptions ? maxbase::ReadAreaFiles : maxbase::ReadAreaFileSizes;
  files->read =
      read(names, files->table, settings.MAXPATH, area.listPath, area.downloadPath, files->report);
  for (const maxbase::FileEntry& row : files->table.rows) {
    if (row.IsEmpty()) continue;  // a row the reader did not take lists no file
    ++files->listedFiles;
    files->kilobytes += row.size / 1024;
  }
  return files;
}

void SetDescriptionsApart(AreaFiles& files, bool keep) {
  if (keep) files.descriptions.resize(files.table.rows.size());
  for (std::size_t row = 0; row < files.table.rows.size(); ++row) {
    std::optional<std::string>& description = files.table.rows[row].description;
    if (keep && description) files.descriptions[row] = std::move(description);
    description.reset();
  }
}

}  // namespace generator
