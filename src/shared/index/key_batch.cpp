#include "shared/index/key_batch.h"

#include <algorithm>
#include <string_view>

#include "platform/ascii.h"

namespace btindex {

namespace {

// The first eight bytes of a key in lower case, the first in the highest byte, so that comparing
// two prefixes as numbers orders them as the index orders their keys (keys hold no zero bytes).
std::uint64_t SortPrefix(std::string_view key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned char c =
        i < key.size() ? static_cast<unsigned char>(platform::ToLowerAscii(key[i])) : 0;
    prefix = prefix << 8 | c;
  }
  return prefix;
}

}  // namespace

void KeyBatch::Add(std::string_view key, std::int32_t value) {
  if (entries_.size() >= capacity_) Flush();
  if (entries_.empty()) entries_.reserve(capacity_);
  entries_.push_back(Entry{SortPrefix(key), static_cast<std::uint32_t>(keys_.size()),
                           static_cast<std::uint16_t>(key.size()), value});
  keys_.insert(keys_.end(), key.begin(), key.end());
}

void KeyBatch::Flush() {
  // Once the index is incomplete, nothing more is worth entering.
  if (!failed_) EnterInIndexOrder();
  entries_.clear();
  keys_.clear();
}

void KeyBatch::EnterInIndexOrder() {
  const char* keys = keys_.data();
  auto compareKeys = [keys](const Entry& a, const Entry& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    if (a.length <= 8 && b.length <= 8) return 0;  // the prefixes are the whole keys
    return IndexCompareKeys(keys + a.offset, static_cast<std::int16_t>(a.length),
                                     keys + b.offset, static_cast<std::int16_t>(b.length));
  };
  // Among the spellings of one key, the one offered first (lowest offset) is entered.
  std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
    const int byKey = compareKeys(a, b);
    if (byKey != 0) return byKey < 0;
    return a.value != b.value ? a.value < b.value : a.offset < b.offset;
  });
  const Entry* previous = nullptr;
  for (const Entry& entry : entries_) {
    if (failed_) break;
    if (previous != nullptr && previous->value == entry.value &&
        compareKeys(*previous, entry) == 0) {
      continue;
    }
    // An entry the index holds from an earlier batch already is refused there.
    if (IndexAdd(index_, keys + entry.offset, static_cast<std::int16_t>(entry.length),
                 entry.value) != kIndexDone &&
        BtErrorKind() != kErrDuplicateEntry) {
      failed_ = true;
    }
    previous = &entry;
  }
}

}  // namespace btindex
