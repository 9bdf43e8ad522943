#include "download/contents_readers.h"

#include <algorithm>
#include <chrono>

#include "archive/reader.h"

namespace download {

archives::Limits LimitsOf(const config::Settings& settings) {
  const std::chrono::seconds most(settings.CONTENTSSECONDS);
  return {most, std::min(most, std::chrono::seconds(settings.CONTENTSOTHERSECONDS))};
}

std::string ReadersName(platform::FolderNames& names, const config::Settings& settings) {
  const platform::FileVersion site = platform::CurrentVersion(
      names, settings.filesRead.empty() ? std::string() : settings.filesRead.front());
  return "listora-contents/" + std::to_string(site.device) + ':' + std::to_string(site.inode);
}

std::shared_ptr<const archives::Contents> ContentsOf(platform::FolderNames& names,
                                                     const config::Settings& settings,
                                                     ContentsCache& cache,
                                                     platform::ServedFile& served) {
  const archives::Limits limits = LimitsOf(settings);
  const ContentsKey key{served.version, limits.directoryZip, limits.other};
  if (auto kept = cache.Find(key)) return kept;
  const platform::SharedPlace place =
      platform::SharedPlace::TakeFree(ReadersName(names, settings), settings.CONTENTSREADERS);
  if (!place.IsHeld()) {
    auto busy = std::make_shared<archives::Contents>();
    busy->ending = archives::Ending::kBusy;
    return busy;
  }
  return cache.Keep(key, archives::ReadContents(
                             archives::Source::OfFile(served.file, served.facts.size), limits));
}

}  // namespace download
