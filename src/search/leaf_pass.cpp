/*
 * Speeds up a counting walk by adding a leaf's remaining entries to its count in one step.
 */
#include "search/leaf_pass.h"

#include "shared/index/index_api.h"

namespace search {

bool PassWholeLeaf(btindex::IndexHandle* index,
                   const std::function<bool(const char* lastKey)>& lastCounts, CountedWalk& walk,
                   std::int32_t& value, bool& ended) {
  if (walk.counted < walk.nextTry || walk.counted >= walk.first) return false;
  // Keys are read back with room for 60 characters, as the walks read them.
  constexpr std::int16_t kKeyCapacity = 60;
  char lastKey[kKeyCapacity + 1];
  std::int16_t rest = 0;
  if (btindex::IndexLeafRest(index, &rest, lastKey, kKeyCapacity) != btindex::kIndexDone) {
    return false;
  }
  // Set before the tests below, so a leaf that fails them is not tried again at its later entries.
  // With counted 150 and first 200, a rest of 50 still passes.
  walk.nextTry = walk.counted + static_cast<std::uint32_t>(rest);
  if (walk.nextTry > walk.first || !lastCounts(lastKey)) return false;
  walk.counted = walk.nextTry;
  ended = btindex::IndexNextLeaf(index, &value) != btindex::kIndexDone;
  return true;
}

}  // namespace search
