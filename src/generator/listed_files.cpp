#include "generator/listed_files.h"

namespace generator {

std::string_view AreaFiles::DescriptionOf(std::size_t row) const {
  if (row >= descriptionEnds.size()) return {};
  const std::uint32_t begin = row == 0 ? 0 : descriptionEnds[row - 1];
  return std::string_view(descriptionText).substr(begin, descriptionEnds[row] - begin);
}

std::shared_ptr<AreaFiles> ReadListedArea(platform::FolderNames& names,
                                          const config::Settings& settings,
                                          const maxbase::AreaTable& areas, std::size_t areaNumber,
                                          bool withDescriptions, std::vector<std::string> spares) {
  auto files = std::make_shared<AreaFiles>();
  const maxbase::AreaEntry& area = areas.entries[areaNumber];
  files->areaNumber = static_cast<std::uint16_t>(areaNumber);
  files->table.capacity = settings.MAXAREAFILES;
  files->table.spareDescriptions = std::move(spares);
  const AreaReader read = withDescriptions ? maxbase::ReadAreaFiles : maxbase::ReadAreaFileSizes;
  files->read =
      read(names, files->table, settings.MAXPATH, area.listPath, area.downloadPath, files->report);
  files->rowsHoldDescriptions = withDescriptions && files->read;
  for (const maxbase::FileEntry& row : files->table.rows) {
    if (row.IsEmpty()) continue;  // a row the reader did not take lists no file
    ++files->listedFiles;
    files->kilobytes += row.size / 1024;
  }
  return files;
}

void SetDescriptionsApart(AreaFiles& files, bool keep) {
  if (!files.rowsHoldDescriptions) return;
  files.rowsHoldDescriptions = false;
  if (keep) {
    // One text for the area: the keyword index reads it in another thread, and a string for
    // every file would be allocated in one thread and given back in the other.
    files.descriptionEnds.reserve(files.table.rows.size());
    for (const maxbase::FileEntry& row : files.table.rows) {
      if (row.description) files.descriptionText += *row.description;
      files.descriptionEnds.push_back(static_cast<std::uint32_t>(files.descriptionText.size()));
    }
  }
  maxbase::FreeFileDescriptions(files.table);
}

}  // namespace generator
