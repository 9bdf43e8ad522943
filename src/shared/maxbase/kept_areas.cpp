#include "shared/maxbase/kept_areas.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace maxbase {

namespace {

// Descriptors left for the configuration, templates, indexes, the server's connection and the
// record of an area that is opened while the kept ones are full.
constexpr std::uint64_t kFilesForTheRest = 64;

}  // namespace

std::size_t KeptAreasFor(std::uint64_t openFiles) {
  // Keeps the unsigned subtraction below from wrapping and the result at 1 or more; 256 open files
  // give (256 - 64) / 3 = 64 areas.
  if (openFiles <= kFilesForTheRest + 3) return 1;
  return static_cast<std::size_t>(
      std::min<std::uint64_t>((openFiles - kFilesForTheRest) / 3, kMostKeptAreas));
}

KeptAreas::KeptAreas(std::size_t capacity, bool watched, std::size_t recordNumberBytes)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      watched_(watched),
      recordNumberBytesLeft_(recordNumberBytes) {}

AreaRecords& KeptAreas::Records(platform::FolderNames& names, std::uint16_t number,
                                const char* maxPath, const std::string& listPath,
                                const std::string& downloadPath, std::uint32_t capacity) {
  auto found = areas_.find(number);
  if (found == areas_.end()) {
    if (areas_.size() >= capacity_) ForgetLeastRecentlyUsed();
    Kept kept;
    kept.records = std::make_unique<AreaRecords>(maxPath, listPath, downloadPath, capacity);
    if (watched_) kept.watch = watches_.Watch(names, kept.records->BaseName() + ".IDX");
    if (kept.watch < 0) ++unwatched_;
    kept.firstRequest = requests_;
    found = areas_.emplace(number, std::move(kept)).first;
  }
  found->second.lastUse = ++uses_;
  return *found->second.records;
}

std::size_t KeptAreas::KeepRecordNumbers(platform::FolderNames& names, std::uint16_t number) {
  const auto found = areas_.find(number);
  if (found == areas_.end() || found->second.watch < 0) return 0;
  if (found->second.firstRequest == requests_) return 0;
  AreaRecords& records = *found->second.records;
  if (!records.KeepRecordNumbers(names, recordNumberBytesLeft_)) return 0;
  recordNumberBytesLeft_ -= records.RecordNumberBytes();
  return records.RecordNumberBytes() / sizeof(std::uint16_t);
}

void KeptAreas::ForgetChanged() {
  ++requests_;
  std::vector<int> changed;
  if (!watches_.CollectChanges(changed)) {
    ForgetAll();
    return;
  }
  if (changed.empty()) return;  // the common case: no area to look at
  std::sort(changed.begin(), changed.end());
  ForgetIf([&](int watch) { return std::binary_search(changed.begin(), changed.end(), watch); });
}

void KeptAreas::ForgetUnwatched() {
  if (unwatched_ == 0) return;  // each page of a resident process ends here
  ForgetIf([](int watch) { return watch < 0; });
}

void KeptAreas::ForgetIf(const std::function<bool(int watch)>& forget) {
  for (auto area = areas_.begin(); area != areas_.end();) {
    // Erasing a map element invalidates only its own iterator, so the successor is taken first.
    auto next = std::next(area);
    if (forget(area->second.watch)) Forget(area);
    area = next;
  }
}

void KeptAreas::ForgetAll() {
  while (!areas_.empty()) Forget(areas_.begin());
}

void KeptAreas::Forget(std::map<std::uint16_t, Kept>::iterator area) {
  if (area->second.watch >= 0) {
    watches_.Forget(area->second.watch);
  } else {
    --unwatched_;
  }
  recordNumberBytesLeft_ += area->second.records->RecordNumberBytes();
  areas_.erase(area);
}

void KeptAreas::ForgetLeastRecentlyUsed() {
  // Needs a non-empty map, which capacity_ >= 1 ensures.
  auto oldest = std::min_element(areas_.begin(), areas_.end(), [](const auto& a, const auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
  Forget(oldest);
}

}  // namespace maxbase
