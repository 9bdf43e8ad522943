#include "download/contents_cache.h"

#include <algorithm>
#include <utility>

namespace download {

std::size_t BytesOf(const archives::Contents& contents) {
  std::size_t bytes = sizeof contents + contents.members.capacity() * sizeof(archives::Member) +
                      contents.descriptionName.capacity() + contents.descriptionText.capacity() +
                      contents.format.capacity() + contents.diagnostic.capacity();
  for (const archives::Member& member : contents.members) bytes += member.name.capacity();
  return bytes;
}

std::shared_ptr<const archives::Contents> ContentsCache::Find(const ContentsKey& key) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&key](const Entry& entry) { return entry.key == key; });
  if (found == entries_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, found);
  return found->contents;
}

std::shared_ptr<const archives::Contents> ContentsCache::Keep(const ContentsKey& key,
                                                              archives::Contents contents) {
  const std::size_t bytes = BytesOf(contents) + sizeof(Entry);
  auto kept = std::make_shared<const archives::Contents>(std::move(contents));
  if (bytes > budget_) return kept;
  // An entry of the file's earlier version, or read under other limits, is found no more: it
  // makes way in time as the others do.
  while (used_ + bytes > budget_) {
    used_ -= entries_.back().bytes;
    entries_.pop_back();
  }
  entries_.push_front({key, kept, bytes});
  used_ += bytes;
  return kept;
}

}  // namespace download
