#include "search/leaf_pass.h"

#include "shared/index/index_api.h"

namespace search {

bool PassWholeLeaf(const OpenIndex& index,
                   const std::function<bool(const char* lastKey)>& lastCounts, CountedWalk& walk,
                   std::int32_t& value, bool& ended) {
  if (walk.counted < walk.nextTry || walk.counted >= walk.first) return false;
  // Keys are read back with room for 60 characters, as the walks read them.
  constexpr std::int16_t kKeyCapacity = 60;
  char lastKey[kKeyCapacity + 1];
  std::int16_t rest = 0;
  if (btindex::IndexLeafRest(index.engine, index.handle, &rest, lastKey, kKeyCapacity) !=
      btindex::Result::kOk) {
    return false;
  }
  walk.nextTry = walk.counted + static_cast<std::uint32_t>(rest);
  if (walk.nextTry > walk.first || !lastCounts(lastKey)) return false;
  walk.counted = walk.nextTry;
  ended = btindex::IndexNextLeaf(index.engine, index.handle, &value) != btindex::Result::kOk;
  return true;
}

}  // namespace search
