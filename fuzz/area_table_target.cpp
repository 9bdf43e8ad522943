// Area definition reader: the input is a FAREA.DAT. It is read without and with the CD-ROM
// areas; each table stays within its capacity with sound entries, and where both readings take
// the file, the first is the second without the areas that only the second takes.
#include <cstdint>
#include <string>

#include "shared/maxbase/area_table.h"
#include "support.h"

namespace {

void CheckTable(const maxbase::AreaTable& table) {
  FUZZ_CHECK(table.entries.size() <= static_cast<std::size_t>(maxbase::kAreaTableCapacity));
  for (const maxbase::AreaEntry& e : table.entries) {
    FUZZ_CHECK(e.division >= maxbase::kOrdinaryArea && e.division <= maxbase::kDivisionEnd);
    for (const std::string* text : {&e.name, &e.downloadPath, &e.listPath, &e.description}) {
      FUZZ_CHECK(text->find('\0') == std::string::npos);
    }
    (void)maxbase::IsAreaPublished(table, e);
  }
}

bool SameArea(const maxbase::AreaEntry& a, const maxbase::AreaEntry& b) {
  return a.name == b.name && a.downloadPath == b.downloadPath && a.listPath == b.listPath &&
         a.description == b.description && a.level == b.level && a.division == b.division;
}

// True when every entry of `part` appears in `whole`, in the same order.
bool IsPartOf(const maxbase::AreaTable& part, const maxbase::AreaTable& whole) {
  std::size_t at = 0;
  for (const maxbase::AreaEntry& e : part.entries) {
    while (at < whole.entries.size() && !SameArea(whole.entries[at], e)) ++at;
    if (at == whole.entries.size()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (fuzz::SilenceStandardOutput(), true);
  (void)ready;
  fuzz::WriteFile(fuzz::ScratchPath("FAREA.DAT"), data, size);
  maxbase::AreaTable without, with;
  const char* dir = fuzz::ScratchDir().c_str();
  // Privilege names with and without keys, by the input's length, alike in both readings.
  bool keyAreas = (size & 1) != 0;
  const char* below = keyAreas ? "Sysop/1" : "Extra";
  platform::FolderNames names;
  console::Report report;
  int withoutResult =
      maxbase::ReadAreaTable(names, without, dir, "FAREA.DAT", false, below, keyAreas, report);
  int withResult =
      maxbase::ReadAreaTable(names, with, dir, "FAREA.DAT", true, below, keyAreas, report);
  // -1: a file whose layout cannot be told, which leaves the table empty.
  FUZZ_CHECK(withoutResult == 0 || (withoutResult == -1 && without.entries.empty()));
  FUZZ_CHECK(withResult == 0 || (withResult == -1 && with.entries.empty()));
  CheckTable(without);
  CheckTable(with);
  if (withoutResult == 0 && withResult == 0 &&
      with.entries.size() < static_cast<std::size_t>(maxbase::kAreaTableCapacity)) {
    FUZZ_CHECK(IsPartOf(without, with));
  }
  maxbase::FreeAreaTable(without);
  maxbase::FreeAreaTable(with);
  return 0;
}
