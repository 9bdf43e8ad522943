// Integrity check of an index file as it lies on disk: every rule of the layout, from the header
// checksum down to the key heap of each node. Used by the operator's tool and by the tests after
// every batch of changes (flush the handle first: the check reads the file, not the cache).
//
// Results (result.h): kOk for a sound file; kFailed with the first violation in the report
// otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/index/layout.h"
#include "shared/index/result.h"

namespace btindex {

struct CheckReport {
  std::int64_t entries = 0;
  int height = 0;
  std::int32_t blocks = 0;  // blocks after the header
  double fill = 0;          // share of node room taken by descriptors and keys
  std::string problem;      // the first violation found; empty when the file is sound
};

// Checks the file with the comparison that built it: kOk when sound. Proves the header
// checksum and fields, the node size, equal depth of all leaves, both neighbour chains of every
// level, first and last leaf, strict entry order (key, then signed value), packed and correctly
// shared keys, zeroed gaps, separators bounding their subtrees, every block used exactly once,
// and the file size.
[[nodiscard]] Result CheckIndexFile(platform::FolderNames& names, std::string_view localPath,
                                    CompareFunction compare, CheckReport* report);

}  // namespace btindex
