#include "generator/listed_files.h"

#include "shared/index/contents.h"

namespace generator {

namespace {

// Keeps the words of the row's description that the keyword index takes, split at line ends,
// tabs and spaces, each as the index takes it.
void KeepIndexWords(AreaFiles& files, std::uint16_t row, std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && btindex::IsWordSeparator(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !btindex::IsWordSeparator(text[end])) ++end;
    const std::string_view word = text.substr(at, end - at);
    at = end;
    if (word.empty()) continue;
    const std::size_t length = btindex::IsIndexWord(word);
    if (length == 0) continue;
    files.wordText.append(word.substr(0, length));
    files.wordEnds.push_back(static_cast<std::uint32_t>(files.wordText.size()));
    files.wordRows.push_back(row);
  }
}

}  // namespace

std::string_view AreaFiles::WordAt(std::size_t n) const {
  const std::uint32_t begin = n == 0 ? 0 : wordEnds[n - 1];
  return std::string_view(wordText).substr(begin, wordEnds[n] - begin);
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

void SetDescriptionsApart(AreaFiles& files, bool keepWords) {
  if (!files.rowsHoldDescriptions) return;
  files.rowsHoldDescriptions = false;
  if (keepWords) {
    // Split where the area was read, so that the thread that fills the index only enters them,
    // and kept in one text: a string for every file would be allocated in one thread and given
    // back in the other.
    const std::vector<maxbase::FileEntry>& rows = files.table.rows;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      if (rows[row].description) {
        KeepIndexWords(files, static_cast<std::uint16_t>(row), *rows[row].description);
      }
    }
    // They wait for the index, many areas at a time: without the room they grew into.
    files.wordText.shrink_to_fit();
    files.wordEnds.shrink_to_fit();
    files.wordRows.shrink_to_fit();
  }
  maxbase::FreeFileDescriptions(files.table);
}

}  // namespace generator
