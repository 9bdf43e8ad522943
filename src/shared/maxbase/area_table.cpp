// Reading FAREA.DAT into the AreaTable, and the privilege names of Maximus.
#include "shared/maxbase/area_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "shared/console/console.h"
#include "shared/console/text.h"
#include "shared/maxbase/block_file.h"
#include "shared/maxbase/layout.h"

namespace maxbase {
namespace {

struct Privilege {
  const char* name;
  std::uint16_t level;
};

constexpr Privilege kPrivileges[] = {
    {"Transient", 0}, {"Demoted", 10}, {"Limited", 20},   {"Normal", 30},
    {"Worthy", 40},   {"Privil", 50},  {"Favored", 60},   {"Extra", 70},
    {"Clerk", 80},    {"Asstsysop", 90}, {"Sysop", 100},  {"Hidden", kHiddenLevel},
};

// Only the start of an access text names the privilege; the rest (keys, comments) is cut off.
constexpr std::size_t kPrivilegeTextLimit = 39;

// FAREA.DAT is read whole when it is of any ordinary size, else in blocks that hold a heap.
constexpr std::size_t kAreaFileWholeLimit = 8u << 20;
constexpr std::size_t kAreaFileBlock = 64u << 10;
static_assert(kAreaFileBlock >= kAreaRecordSize + kAreaHeapLimit);

// The text at `offset` in the heap. Offsets outside the heap give the empty text, and a text
// without its zero byte ends at the heap's end, so reading never leaves the heap.
std::string HeapText(const unsigned char* heap, std::size_t heapLength, std::uint16_t offset) {
  if (offset >= heapLength) return std::string();
  const char* start = reinterpret_cast<const char*>(heap) + offset;
  std::size_t room = heapLength - offset;
  const void* zero = std::memchr(start, '\0', room);
  return std::string(start, zero != nullptr ? static_cast<const char*>(zero) - start : room);
}

std::int16_t DivisionMark(std::uint16_t attributes) {
  if (attributes & kAreaDivisionBegin) return kDivisionBegin;
  if (attributes & kAreaDivisionEnd) return kDivisionEnd;
  return kOrdinaryArea;
}

// Builds the entry of one area from its fixed record and heap.
AreaEntry MakeEntry(const unsigned char* record, const unsigned char* heap,
                    std::size_t heapLength, bool listKeyAreas) {
  AreaEntry entry;
  entry.name = HeapText(heap, heapLength, GetWord(record + kAreaNameAt));
  entry.downloadPath = HeapText(heap, heapLength, GetWord(record + kAreaDownloadPathAt));
  entry.listPath = HeapText(heap, heapLength, GetWord(record + kAreaListPathAt));
  entry.description = HeapText(heap, heapLength, GetWord(record + kAreaDescriptionAt));
  console::TitleCase(entry.name.data());
  std::string access = HeapText(heap, heapLength, GetWord(record + kAreaAccessAt));
  entry.level = PrivilegeLevel(access.c_str(), kAreaMode, listKeyAreas);
  entry.division = DivisionMark(GetWord(record + kAreaAttributesAt));
  return entry;
}

std::string AreaFileName(const char* maxPath, const char* areaFile) {
  std::string name = maxPath != nullptr ? maxPath : "";
  if (!name.empty() && name.back() != '\\') name += '\\';
  name += (areaFile != nullptr && areaFile[0] != '\0') ? areaFile : "FAREA.DAT";
  return name;
}

// Walks the area entries of the open file into the table until the data ends.
void ReadEntries(BlockFile& file, AreaTable& table, bool includeCdRom, bool listKeyAreas) {
  std::uint64_t position = kAreaFileHeaderSize;
  for (;;) {
    const unsigned char* view = file.View(position, kAreaRecordSize);
    if (view == nullptr || GetWord(view + kAreaRecordLengthAt) != kAreaRecordSize) return;
    unsigned char record[kAreaRecordSize];
    std::memcpy(record, view, sizeof record);
    position += kAreaRecordSize +
                std::uint64_t{GetWord(record + kAreaExtensionCountAt)} * kAreaExtensionSize;
    const std::size_t heapLength = GetWord(record + kAreaHeapLengthAt);
    if (heapLength == 0) continue;
    if (heapLength > kAreaHeapLimit) {  // more than the heap buffer holds: the area is passed over
      position += heapLength;
      continue;
    }
    const unsigned char* heap = file.View(position, heapLength);
    if (heap == nullptr) return;
    position += heapLength;

    const std::uint16_t attributes = GetWord(record + kAreaAttributesAt);
    if ((attributes & kAreaNeverPublish) || ((attributes & kAreaCdRom) && !includeCdRom)) continue;
    table.entries.push_back(MakeEntry(record, heap, heapLength, listKeyAreas));
    if (table.entries.size() == kAreaTableCapacity) {
      console::ConsolePrint(console::kStandardOutput, "\aWARNING: Maximum file areas exceeded!\n");
      return;
    }
  }
}

}  // namespace

std::uint16_t PrivilegeLevel(const char* text, PrivilegeMode mode, bool listKeyAreas) {
  std::string_view name(text != nullptr ? text : "");
  name = name.substr(0, std::min(name.size(), kPrivilegeTextLimit));
  name = name.substr(0, name.find(' '));
  if (listKeyAreas) name = name.substr(0, name.find('/'));
  if (console::EqualsNoCase(name, "TWIT")) name = "TRANSIENT";
  if (console::EqualsNoCase(name, "DISGRACE")) name = "DEMOTED";
  for (const Privilege& privilege : kPrivileges) {
    if (console::EqualsNoCase(name, privilege.name)) return privilege.level;
  }
  return mode == kAreaMode ? kHiddenLevel : 0;
}

int ReadAreaTable(AreaTable& table, const char* maxPath, const char* areaFile, bool includeCdRom,
                  const char* listPrivBelow, bool listKeyAreas) {
  table.entries.clear();
  table.publishBelow = PrivilegeLevel(listPrivBelow, kThresholdMode, listKeyAreas);
  BlockFile file(AreaFileName(maxPath, areaFile), kAreaFileWholeLimit, kAreaFileBlock);
  if (!file.IsOpen()) return -1;
  try {
    ReadEntries(file, table, includeCdRom, listKeyAreas);
  } catch (const std::bad_alloc&) {
    // Out of memory for an area's texts: the areas read so far make the table.
  }
  return 0;
}

void FreeAreaTable(AreaTable& table) {
  table.entries.clear();
  table.entries.shrink_to_fit();
}

bool IsAreaPublished(const AreaTable& table, const AreaEntry& entry) {
  return entry.level < table.publishBelow;
}

}  // namespace maxbase
