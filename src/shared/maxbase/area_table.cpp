// Reading FAREA.DAT into the AreaTable, and the privilege names of Maximus.
#include "shared/maxbase/area_table.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/ascii.h"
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

// FAREA.DAT is read in blocks that hold a heap, a file of one block whole. Reading a larger one
// whole would cost its size in fresh memory: a search started for one request spends more on
// those pages (165 KB at 1000 areas) than on the reads of a block at a time.
constexpr std::size_t kAreaFileBlock = 64u << 10;
constexpr std::size_t kAreaFileWholeLimit = kAreaFileBlock;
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

// The UNIX build writes a download path the operator ended with "\" as "\/": one separator.
void DropDoubledSeparator(std::string& path) {
  if (path.ends_with("\\/")) path.pop_back();
}

// Builds the entry of one area from its fixed record and heap.
AreaEntry MakeEntry(const unsigned char* record, const unsigned char* heap,
                    std::size_t heapLength, bool listKeyAreas) {
  AreaEntry entry;
  entry.name = HeapText(heap, heapLength, GetWord(record + kAreaNameAt));
  entry.downloadPath = HeapText(heap, heapLength, GetWord(record + kAreaDownloadPathAt));
  DropDoubledSeparator(entry.downloadPath);
  entry.listPath = HeapText(heap, heapLength, GetWord(record + kAreaListPathAt));
  entry.description = HeapText(heap, heapLength, GetWord(record + kAreaDescriptionAt));
  console::TitleCase(entry.name.data());
  std::string access = HeapText(heap, heapLength, GetWord(record + kAreaAccessAt));
  entry.level = PrivilegeLevel(access.c_str(), kAreaMode, listKeyAreas);
  entry.division = DivisionMark(GetWord(record + kAreaAttributesAt));
  return entry;
}

// Where the area whose fixed record `record` starts at `position` ends, read with extension
// entries of `size` bytes.
std::uint64_t AreaEnd(std::uint64_t position, const unsigned char* record, std::size_t size) {
  return position + kAreaRecordSize +
         std::uint64_t{GetWord(record + kAreaExtensionCountAt)} * size +
         GetWord(record + kAreaHeapLengthAt);
}

// True when the heap that ends at `heapEnd` is not empty, lies in the file and ends in a zero byte.
bool HeapEndsInZero(BlockFile& file, std::uint64_t heapEnd, std::size_t heapLength) {
  if (heapLength == 0 || heapEnd > file.Size()) return false;
  const unsigned char* last = file.View(heapEnd - 1, 1);
  return last != nullptr && *last == 0;
}

// How well extension entries of `size` bytes fit the area at `position`, from no fit to the best.
// Its heap must end in a zero byte. Then the file may end there (or within the next length word,
// when it was cut); better, the next entry starts there with the length word 64; best, that
// entry's heap ends in a zero byte too, which settles the rare file where both sizes find a 64.
enum class Fit { kNone, kFileEnds, kNextEntry, kNextEntryAndHeap };

Fit ExtensionSizeFit(BlockFile& file, std::uint64_t position, const unsigned char* record,
                     std::size_t size) {
  const std::uint64_t heapEnd = AreaEnd(position, record, size);
  if (!HeapEndsInZero(file, heapEnd, GetWord(record + kAreaHeapLengthAt))) return Fit::kNone;
  if (file.Size() - heapEnd < 2) return Fit::kFileEnds;
  const unsigned char* view = file.View(heapEnd, kAreaRecordSize);
  if (view == nullptr) {  // the file ends inside the next fixed record: only its length word
    view = file.View(heapEnd, 2);
    return view != nullptr && GetWord(view) == kAreaRecordSize ? Fit::kNextEntry : Fit::kNone;
  }
  unsigned char next[kAreaRecordSize];
  std::memcpy(next, view, sizeof next);
  if (GetWord(next + kAreaRecordLengthAt) != kAreaRecordSize) return Fit::kNone;
  return HeapEndsInZero(file, AreaEnd(heapEnd, next, size), GetWord(next + kAreaHeapLengthAt))
             ? Fit::kNextEntryAndHeap
             : Fit::kNextEntry;
}

enum class Decision { kDecided, kFileEnds, kRefused };

// Decides the layout at the first area with extension entries (its fixed record at `position`):
// the size that fits better wins, and equal fits are refused. When neither fits and the file ends
// before the area could end with either, the file was cut there: the data ends, as for any short
// read.
// Why a file is refused is a line for the diagnostic stream: the console lines stay as they are.
Decision DecideLayout(BlockFile& file, const std::string& fileName, std::uint64_t position,
                      const unsigned char* record, BaseLayout& layout, console::Report& report) {
  const Fit os2Fit = ExtensionSizeFit(file, position, record, kAreaExtensionSizeOs2);
  const Fit unixFit = ExtensionSizeFit(file, position, record, kAreaExtensionSizeUnix);
  if (os2Fit != unixFit) {
    layout = os2Fit > unixFit ? BaseLayout::kOs2 : BaseLayout::kUnix;
    return Decision::kDecided;
  }
  const bool none = os2Fit == Fit::kNone;
  if (none && AreaEnd(position, record, kAreaExtensionSizeUnix) > file.Size()) {
    return Decision::kFileEnds;
  }
  report.AddDiagnosticLine(fileName + ": refused: the extension entries of the area at byte " +
                           std::to_string(position) + " fit " +
                           (none ? "neither the OS/2 (8-byte) nor the UNIX (12-byte) layout"
                                 : "both the OS/2 (8-byte) and the UNIX (12-byte) layout"));
  return Decision::kRefused;
}

// Walks the area entries of the open file into the table until the data ends; false when the
// file is refused.
bool ReadEntries(BlockFile& file, const std::string& fileName, AreaTable& table, bool includeCdRom,
                 bool listKeyAreas, console::Report& report) {
  std::uint64_t position = kAreaFileHeaderSize;
  for (;;) {
    const unsigned char* view = file.View(position, kAreaRecordSize);
    if (view == nullptr || GetWord(view + kAreaRecordLengthAt) != kAreaRecordSize) return true;
    unsigned char record[kAreaRecordSize];
    std::memcpy(record, view, sizeof record);
    const std::uint16_t extensions = GetWord(record + kAreaExtensionCountAt);
    if (extensions != 0 && table.layout == BaseLayout::kUndecided) {
      const Decision decision =
          DecideLayout(file, fileName, position, record, table.layout, report);
      if (decision == Decision::kFileEnds) return true;
      if (decision == Decision::kRefused) return false;
    }
    position += kAreaRecordSize + std::uint64_t{extensions} * AreaExtensionSize(table.layout);
    const std::size_t heapLength = GetWord(record + kAreaHeapLengthAt);
    if (heapLength == 0) continue;
    if (heapLength > kAreaHeapLimit) {  // more than the heap buffer holds: the area is passed over
      position += heapLength;
      continue;
    }
    const unsigned char* heap = file.View(position, heapLength);
    if (heap == nullptr) return true;
    position += heapLength;

    const std::uint16_t attributes = GetWord(record + kAreaAttributesAt);
    if ((attributes & kAreaNeverPublish) || ((attributes & kAreaCdRom) && !includeCdRom)) continue;
    table.entries.push_back(MakeEntry(record, heap, heapLength, listKeyAreas));
    if (table.entries.size() == kAreaTableCapacity) {
      report.AddMessage("\aWARNING: Maximum file areas exceeded!\n");
      return true;
    }
  }
}

}  // namespace

std::uint16_t PrivilegeLevel(const char* text, PrivilegeMode mode, bool listKeyAreas) {
  std::string_view name(text != nullptr ? text : "");
  name = name.substr(0, std::min(name.size(), kPrivilegeTextLimit));
  name = name.substr(0, name.find(' '));
  if (listKeyAreas) name = name.substr(0, name.find('/'));
  if (platform::EqualsNoCase(name, "TWIT")) name = "TRANSIENT";
  if (platform::EqualsNoCase(name, "DISGRACE")) name = "DEMOTED";
  for (const Privilege& privilege : kPrivileges) {
    if (platform::EqualsNoCase(name, privilege.name)) return privilege.level;
  }
  return mode == kAreaMode ? kHiddenLevel : 0;
}

std::string AreaFileName(const char* maxPath, const char* areaFile) {
  std::string name = maxPath != nullptr ? maxPath : "";
  if (!name.empty() && name.back() != '\\') name += '\\';
  name += (areaFile != nullptr && areaFile[0] != '\0') ? areaFile : "FAREA.DAT";
  return name;
}

int ReadAreaTable(platform::FolderNames& names, AreaTable& table, const char* maxPath,
                  const char* areaFile, bool includeCdRom, const char* listPrivBelow,
                  bool listKeyAreas, console::Report& report) {
  table.entries.clear();
  table.publishBelow = PrivilegeLevel(listPrivBelow, kThresholdMode, listKeyAreas);
  table.layout = BaseLayout::kUndecided;
  const std::string fileName = AreaFileName(maxPath, areaFile);
  BlockFile file(names, fileName, kAreaFileWholeLimit, kAreaFileBlock);
  if (!file.IsOpen()) {
    report.failure = file.Failure();
    return kAreaTableNotRead;
  }
  try {
    if (!ReadEntries(file, fileName, table, includeCdRom, listKeyAreas, report)) {
      FreeAreaTable(table);
      return kAreaTableNotRead;
    }
  } catch (const std::bad_alloc&) {
    // Out of memory for an area's texts: the areas read so far make the table.
  }
  return kAreaTableRead;
}

const char* DescribeAreaLayout(BaseLayout layout) {
  switch (layout) {
    case BaseLayout::kOs2: return "OS/2 (8-byte extension entries)";
    case BaseLayout::kUnix: return "UNIX (12-byte extension entries)";
    case BaseLayout::kUndecided: break;
  }
  return "either (no area has extension entries)";
}

void FreeAreaTable(AreaTable& table) {
  table.entries.clear();
  table.entries.shrink_to_fit();
}

bool IsAreaPublished(const AreaTable& table, const AreaEntry& entry) {
  return entry.level < table.publishBelow;
}

}  // namespace maxbase
