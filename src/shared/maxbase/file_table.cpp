// Reading one area's FILES.IDX, FILES.DAT and FILES.DMP into the FileTable, or a single record.
#include "shared/maxbase/file_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "platform/platform.h"
#include "shared/maxbase/block_file.h"
#include "shared/maxbase/layout.h"

namespace maxbase {

// The blocks in which each of an area's three files is read when it is larger than the limit.
struct DatabaseBlocks {
  std::size_t idx, dat, dmp;
};

// The three open files of one area's database.
struct AreaDatabase {
  AreaDatabase(platform::FolderNames& names, const std::string& baseName, std::size_t wholeLimit,
               const DatabaseBlocks& blocks)
      : idxName(baseName + ".IDX"),
        datName(baseName + ".DAT"),
        dmpName(baseName + ".DMP"),
        idx(names, idxName, wholeLimit, blocks.idx),
        dat(names, datName, wholeLimit, blocks.dat),
        dmp(names, dmpName, wholeLimit, blocks.dmp) {}

  bool OutOfMemory() const { return idx.OutOfMemory() || dat.OutOfMemory() || dmp.OutOfMemory(); }

  // The name of the first file that did not open, in the order IDX, DAT, DMP; nullptr if none.
  const std::string* FailedName() const {
    if (!idx.IsOpen()) return &idxName;
    if (!dat.IsOpen()) return &datName;
    if (!dmp.IsOpen()) return &dmpName;
    return nullptr;
  }
  // Why that file did not open.
  const platform::PathFailure& Failure() const {
    return !idx.IsOpen() ? idx.Failure() : !dat.IsOpen() ? dat.Failure() : dmp.Failure();
  }

  std::string idxName, datName, dmpName;
  BlockFile idx, dat, dmp;
  unsigned recordLength = 0;                 // L, from record 0
  const FileRecordLayout* record = nullptr;  // the build L stands for
};

namespace {

// A whole area's database is read in a few large reads; a single record in small blocks, since
// the search program fetches up to 200 records from different areas per request and keeps the
// blocks of thousands of areas: an index entry's block holds 32 entries, a record's a dozen
// records, a description's any one description whole.
constexpr std::size_t kAreaWholeLimit = 8u << 20;
constexpr DatabaseBlocks kAreaBlocks = {64u << 10, 64u << 10, 64u << 10};
constexpr std::size_t kRecordWholeLimit = 0;  // blocks only, without asking the sizes
constexpr DatabaseBlocks kRecordBlocks = {32 * kIndexEntrySize, 1u << 10, 2u << 10};
static_assert(kRecordBlocks.dat >= kFileRecordUnix.size &&
              kRecordBlocks.dat >= kFileRecordOs2.size);
static_assert(kRecordBlocks.dmp >= kDumpLengthSize + kDescriptionLimit);

// File positions are signed 32-bit numbers in Maximus's world: a description offset with the top
// bit set cannot be moved to, so its record is not taken.
constexpr std::uint32_t kLastFilePosition = 0x7FFFFFFF;

bool EndsWithSeparator(const std::string& path) {
  return !path.empty() && platform::IsSeparator(path.back());
}

// Reads L from record 0 and with it the record layout; false when FILES.DAT is shorter than the
// shortest record or L is too short to hold one (such as 0, which would make every file number
// repeat record 0).
bool ReadRecordLength(AreaDatabase& db) {
  const unsigned char* first = db.dat.View(0, kFileRecordMinimum);
  if (first == nullptr) return false;
  db.recordLength = first[kFileRecordLengthAt];
  db.record = FileRecordLayoutFor(db.recordLength);
  return db.record != nullptr;
}

// The description at `offset` into `text`: the text before its first zero byte, at most
// kDescriptionLimit characters; the empty text when the length or the text cannot be read.
void ReadDescription(BlockFile& dmp, std::uint32_t offset, std::string& text) {
  text.clear();
  const unsigned char* lengthField = dmp.View(offset, kDumpLengthSize);
  if (lengthField == nullptr) return;
  std::size_t length = GetWord(lengthField);
  if (length > kDescriptionLimit) length = kDescriptionLimit;  // top bit set counts as above too
  const unsigned char* bytes = dmp.View(std::uint64_t{offset} + kDumpLengthSize, length);
  if (bytes == nullptr) return;
  const void* zero = std::memchr(bytes, '\0', length);
  if (zero != nullptr) length = static_cast<const unsigned char*>(zero) - bytes;
  text.assign(reinterpret_cast<const char*>(bytes), length);
}

// A string for a description: a spare one with its storage, else a new one.
std::string TakeSpareDescription(std::vector<std::string>& spare) {
  if (spare.empty()) return std::string();
  std::string text = std::move(spare.back());
  spare.pop_back();
  return text;
}

// A spare longer than this is let go: kept, every spare would grow to the longest description
// it ever held, and a table's spares to a thousand times the longest descriptions of the base.
constexpr std::size_t kLongestSpare = 256;

// Gives the rows' descriptions up to the spares (they become absent).
void ReleaseDescriptions(FileTable& table) {
  for (FileEntry& row : table.rows) {
    if (!row.description) continue;
    if (row.description->capacity() <= kLongestSpare) {
      table.spareDescriptions.push_back(std::move(*row.description));
    }
    row.description.reset();
  }
}

// The record number that FILES.IDX entry `fileNumber` names; false when FILES.IDX ends before it.
bool ReadRecordNumber(AreaDatabase& db, std::uint32_t fileNumber, std::uint16_t& recordNumber) {
  const unsigned char* index =
      db.idx.View(std::uint64_t{fileNumber} * kIndexEntrySize, kIndexEntrySize);
  if (index == nullptr) return false;
  recordNumber = GetWord(index + kIndexRecordAt);
  return true;
}

// Reads record `recordNumber` into `entry` (with its description when `withDescription`); false,
// leaving `entry` alone, when the record cannot be read, fails the flag test or has no name.
bool ReadRecord(AreaDatabase& db, std::uint16_t recordNumber, bool withDescription,
                std::vector<std::string>& spare, FileEntry& entry, console::Report* report) {
  const FileRecordLayout& layout = *db.record;
  const unsigned char* record =
      db.dat.View(std::uint64_t{recordNumber} * db.recordLength, layout.size);
  if (record == nullptr) return false;
  const std::uint16_t flags = GetWord(record + kFileFlagsAt);
  if (!(flags & kFileInUse) || (flags & (kFileOffline | kFileDeleted))) return false;
  const std::uint32_t descriptionAt = GetLong(record + layout.descriptionAt);
  if (descriptionAt > kLastFilePosition) return false;
  // A nameless record would make a row that looks empty but is not; it is not taken at all.
  const unsigned char* nameAt = record + kFileNameAt;
  if (nameAt[0] == 0) return false;

  // The record's window may move when the description is read, so take its fields first.
  const unsigned char* nameEnd = std::find(nameAt, nameAt + kFileNameSize - 1, 0);
  std::memcpy(entry.name, nameAt, nameEnd - nameAt);
  entry.name[nameEnd - nameAt] = '\0';
  entry.downloadCount = static_cast<std::uint16_t>(GetLong(record + layout.downloadsAt));
  entry.size = GetLong(record + layout.sizeAt);
  entry.date = GetWord(record + layout.dateAt);
  entry.time = GetWord(record + layout.timeAt);
  if (!withDescription) return true;
  try {
    std::string text = TakeSpareDescription(spare);
    ReadDescription(db.dmp, descriptionAt, text);
    entry.description = std::move(text);
  } catch (const std::bad_alloc&) {
    if (report != nullptr) report->AddMessage("\a\r\nWARNING: malloc() failed!\n");
    entry.description.reset();
  }
  return true;
}

// Reads the record that FILES.IDX entry `fileNumber` names, as ReadRecord does; `idxEnded` tells
// whether FILES.IDX ends before the entry.
bool ReadEntry(AreaDatabase& db, std::uint32_t fileNumber, bool withDescription,
               std::vector<std::string>& spare, FileEntry& entry, bool& idxEnded,
               console::Report* report) {
  std::uint16_t recordNumber = 0;
  idxEnded = !ReadRecordNumber(db, fileNumber, recordNumber);
  return !idxEnded && ReadRecord(db, recordNumber, withDescription, spare, entry, report);
}

// Fills the table from the database at `baseName`; the result of ReadAreaFiles.
bool ReadDatabase(platform::FolderNames& names, FileTable& table, const std::string& baseName,
                  bool withDescriptions, console::Report& report) {
  AreaDatabase db(names, baseName, kAreaWholeLimit, kAreaBlocks);
  if (db.OutOfMemory()) return false;
  if (const std::string* failed = db.FailedName()) {
    report.AddMessage("\a\r\nWARNING: " + *failed + " access failed!\r\n", db.Failure());
    return false;
  }
  if (!ReadRecordLength(db)) return true;
  // Rows for the entries there are, not for the whole capacity: a large MAXAREAFILES costs only
  // the areas that use it.
  const std::uint64_t entries = db.idx.Size() / kIndexEntrySize;
  table.rows.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries, table.capacity)));
  if (entries > table.capacity) {
    table.leftOut = static_cast<std::uint32_t>(entries - table.capacity);
  }
  for (std::uint32_t fileNumber = 0; fileNumber < table.capacity; ++fileNumber) {
    FileEntry entry;
    bool idxEnded = false;
    if (!ReadEntry(db, fileNumber, withDescriptions, table.spareDescriptions, entry, idxEnded,
                   &report) &&
        idxEnded) {
      break;
    }
    table.rows.push_back(std::move(entry));  // an entry not taken stays as an empty row
  }
  return true;
}

}  // namespace

std::string DataPath(const char* maxPath, const std::string& path) {
  if (path.empty() || platform::IsAbsolutePath(path) || maxPath == nullptr || maxPath[0] == '\0') {
    return path;
  }
  std::string joined = maxPath;
  if (!EndsWithSeparator(joined)) joined += '\\';
  return joined + path;
}

std::string DatabaseBaseName(const char* maxPath, const std::string& listPath,
                             const std::string& downloadPath) {
  if (!listPath.empty()) {
    std::string base = DataPath(maxPath, listPath);
    std::size_t lastSeparator = base.find_last_of("\\/");
    std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && (lastSeparator == std::string::npos || dot > lastSeparator)) {
      base.erase(dot);
    }
    return base;
  }
  std::string base = DataPath(maxPath, downloadPath);
  if (!EndsWithSeparator(base)) base += '\\';
  return base + "FILES";
}

namespace {

bool ReadArea(platform::FolderNames& names, FileTable& table, const char* maxPath,
              const std::string& listPath, const std::string& downloadPath, bool withDescriptions,
              console::Report& report) {
  ReleaseDescriptions(table);
  table.rows.clear();
  table.leftOut = 0;
  try {
    return ReadDatabase(names, table, DatabaseBaseName(maxPath, listPath, downloadPath),
                        withDescriptions, report);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the area's buffers: it counts as not readable
  }
}

}  // namespace

bool ReadAreaFiles(platform::FolderNames& names, FileTable& table, const char* maxPath,
                   const std::string& listPath, const std::string& downloadPath,
                   console::Report& report) {
  return ReadArea(names, table, maxPath, listPath, downloadPath, true, report);
}

bool ReadAreaFileSizes(platform::FolderNames& names, FileTable& table, const char* maxPath,
                       const std::string& listPath, const std::string& downloadPath,
                       console::Report& report) {
  return ReadArea(names, table, maxPath, listPath, downloadPath, false, report);
}

void FreeFileDescriptions(FileTable& table) { ReleaseDescriptions(table); }

AreaRecords::AreaRecords(const char* maxPath, const std::string& listPath,
                         const std::string& downloadPath, std::uint32_t capacity)
    : baseName_(DatabaseBaseName(maxPath, listPath, downloadPath)), capacity_(capacity) {}

AreaRecords::~AreaRecords() = default;

// Opens the files and reads record 0 at the first fetch that can need them, so that numbers
// beyond the capacity open nothing.
bool AreaRecords::Readable(platform::FolderNames& names) {
  if (!opened_) {
    opened_ = true;
    db_ = std::make_unique<AreaDatabase>(names, baseName_, kRecordWholeLimit, kRecordBlocks);
    if (db_->OutOfMemory() || db_->FailedName() != nullptr || !ReadRecordLength(*db_)) {
      db_.reset();
    }
  }
  return db_ != nullptr;
}

bool AreaRecords::RecordNumberOf(std::uint16_t fileNumber, std::uint16_t& recordNumber) {
  if (!recordNumbersKept_) return ReadRecordNumber(*db_, fileNumber, recordNumber);
  if (fileNumber >= recordNumbers_.size()) return false;
  recordNumber = recordNumbers_[fileNumber];
  return true;
}

bool AreaRecords::Fetch(platform::FolderNames& names, std::uint16_t fileNumber, FileEntry& entry) {
  if (fileNumber >= capacity_) return false;
  try {
    if (!Readable(names)) return false;
    std::uint16_t recordNumber = 0;
    FileEntry found;
    std::vector<std::string> noSpares;
    if (!RecordNumberOf(fileNumber, recordNumber) ||
        !ReadRecord(*db_, recordNumber, true, noSpares, found, nullptr)) {
      return false;
    }
    entry = std::move(found);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool AreaRecords::KeepRecordNumbers(platform::FolderNames& names, std::size_t mostBytes) {
  if (recordNumbersAsked_) return false;
  recordNumbersAsked_ = true;
  try {
    if (!Readable(names)) return false;
    // FILES.IDX is opened again to be read whole in one read; the entries past the capacity are
    // never fetched.
    const std::size_t wanted = std::size_t{capacity_} * kIndexEntrySize;
    BlockFile idx(names, db_->idxName, wanted, wanted);
    if (!idx.IsOpen()) return false;
    const std::size_t entries =
        static_cast<std::size_t>(std::min<std::uint64_t>(idx.Size() / kIndexEntrySize, capacity_));
    if (entries * sizeof(std::uint16_t) > mostBytes) return false;
    std::vector<std::uint16_t> numbers(entries);
    if (entries > 0) {
      const unsigned char* bytes = idx.View(0, entries * kIndexEntrySize);
      if (bytes == nullptr) return false;
      for (std::size_t n = 0; n < entries; ++n) {
        numbers[n] = GetWord(bytes + n * kIndexEntrySize + kIndexRecordAt);
      }
    }
    recordNumbers_ = std::move(numbers);
    recordNumbersKept_ = true;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void AreaRecords::Keep(Remembered result) {
  for (const Remembered& known : remembered_) {
    if (known.fileNumber == result.fileNumber) return;  // a slot each, as the lookups find one
  }
  try {
    if (remembered_.size() < kRememberedRecords) {
      remembered_.push_back(std::move(result));
    } else {
      remembered_[oldest_] = std::move(result);
      oldest_ = (oldest_ + 1) % kRememberedRecords;
    }
  } catch (const std::bad_alloc&) {
    // Not remembered: the next fetch reads the record again.
  }
}

void AreaRecords::Remember(std::uint16_t fileNumber, const FileEntry& entry) {
  try {
    Keep({fileNumber, true, entry});
  } catch (const std::bad_alloc&) {
    // Not remembered: the next fetch reads the record again.
  }
}

bool AreaRecords::FetchRemembered(platform::FolderNames& names, std::uint16_t fileNumber,
                                  FileEntry& entry) {
  for (const Remembered& known : remembered_) {
    if (known.fileNumber != fileNumber) continue;
    if (known.fetched) entry = known.entry;
    return known.fetched;
  }
  const bool fetched = Fetch(names, fileNumber, entry);
  if (fetched) {
    Remember(fileNumber, entry);
  } else {
    Keep({fileNumber, false, {}});
  }
  return fetched;
}

bool ReadFileRecord(platform::FolderNames& names, const char* maxPath, const std::string& listPath,
                    const std::string& downloadPath, std::uint16_t fileNumber,
                    std::uint32_t capacity, FileEntry& entry) {
  try {
    return AreaRecords(maxPath, listPath, downloadPath, capacity).Fetch(names, fileNumber, entry);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace maxbase
