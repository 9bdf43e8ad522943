// Walks that count entries before the page they list: every entry of a leaf that lies wholly
// before the page, and that the walk would count one by one, is counted at once from the leaf's
// size, so that a far page of a large walk costs a read per leaf instead of steps per entry.
#pragma once

#include <cstdint>
#include <functional>

#include "shared/index/btree.h"

namespace search {

// An index file a request walks: the process's engine and the file's handle in it.
struct OpenIndex {
  btindex::Engine& engine;
  btindex::IndexHandle* handle;
};

// A counting walk's place: entries counted so far, the first one the page lists, and the count
// at which the cursor reaches a leaf not yet tried.
struct CountedWalk {
  std::uint32_t counted = 0;
  std::uint32_t first = 0;
  std::uint32_t nextTry = 0;
};

// When the cursor is on the first untried leaf, every entry from it to the leaf's end would be
// counted (the caller vouches for those between; `lastCounts` says whether the leaf's last key
// is still the walk's) and all of them lie before the page: counts them and moves onto the next
// leaf's first entry. True when it passed the leaf; `ended` when no leaf follows.
bool PassWholeLeaf(const OpenIndex& index,
                   const std::function<bool(const char* lastKey)>& lastCounts, CountedWalk& walk,
                   std::int32_t& value, bool& ended);

}  // namespace search
