// File database reader: the input holds an area's FILES.IDX, FILES.DAT and FILES.DMP. The whole
// area is read into a FileTable, and single records are fetched as the search program does;
// a fetch must give exactly the row the table holds for that file number, and nothing for an
// empty row or a number past the table.
//
// Input: bytes 0-1 and 2-3 the lengths of FILES.IDX and FILES.DAT (little-endian, cut to what
// is there), then FILES.IDX, FILES.DAT and, for the rest, FILES.DMP.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "shared/maxbase/file_table.h"
#include "support.h"

namespace {

// Rows fetched one by one at each end of the table: a fetch opens the three files, so checking
// every row of a large table would slow the fuzzer down without reaching new code.
constexpr std::size_t kFetchedAtEachEnd = 12;

void CheckRow(const maxbase::FileEntry& row) {
  FUZZ_CHECK(std::memchr(row.name, '\0', sizeof row.name) != nullptr);
  if (row.description) {
    FUZZ_CHECK(row.description->size() <= static_cast<std::size_t>(maxbase::kDescriptionLimit));
    FUZZ_CHECK(row.description->find('\0') == std::string::npos);
  }
}

void CheckFetch(platform::FolderNames& names, const maxbase::FileTable& table, std::size_t n,
                const std::string& dir) {
  maxbase::FileEntry fetched;
  bool found = maxbase::ReadFileRecord(names, dir.c_str(), "", dir, static_cast<std::uint16_t>(n),
                                       table.capacity, fetched);
  if (n >= table.rows.size()) {
    FUZZ_CHECK(!found);
    return;
  }
  const maxbase::FileEntry& row = table.rows[n];
  FUZZ_CHECK(found == !row.IsEmpty());
  if (!found) return;
  FUZZ_CHECK(std::strcmp(fetched.name, row.name) == 0);
  FUZZ_CHECK(fetched.downloadCount == row.downloadCount && fetched.size == row.size);
  FUZZ_CHECK(fetched.date == row.date && fetched.time == row.time);
  FUZZ_CHECK(fetched.description.value_or("") == row.description.value_or(""));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (fuzz::SilenceStandardOutput(), true);
  (void)ready;
  if (size < 4) return 0;
  std::size_t rest = size - 4;
  std::size_t idxSize = std::min<std::size_t>(data[0] | (data[1] << 8), rest);
  std::size_t datSize = std::min<std::size_t>(data[2] | (data[3] << 8), rest - idxSize);
  const std::uint8_t* idx = data + 4;
  fuzz::WriteFile(fuzz::ScratchPath("FILES.IDX"), idx, idxSize);
  fuzz::WriteFile(fuzz::ScratchPath("FILES.DAT"), idx + idxSize, datSize);
  fuzz::WriteFile(fuzz::ScratchPath("FILES.DMP"), idx + idxSize + datSize,
                  rest - idxSize - datSize);
  const std::string& dir = fuzz::ScratchDir();
  maxbase::FileTable table;
  platform::FolderNames names;
  console::Report report;
  FUZZ_CHECK(maxbase::ReadAreaFiles(names, table, dir.c_str(), "", dir, report) == 1);
  FUZZ_CHECK(table.rows.size() <= static_cast<std::size_t>(maxbase::kFileTableCapacity));
  for (const maxbase::FileEntry& row : table.rows) CheckRow(row);
  std::size_t count = table.rows.size();
  for (std::size_t n = 0; n < std::min(count, kFetchedAtEachEnd); ++n) {
    CheckFetch(names, table, n, dir);
  }
  for (std::size_t n = std::max(count, kFetchedAtEachEnd) - kFetchedAtEachEnd; n <= count; ++n) {
    if (n < static_cast<std::size_t>(maxbase::kFileTableCapacity)) {
      CheckFetch(names, table, n, dir);
    }
  }
  maxbase::FreeFileDescriptions(table);
  return 0;
}
