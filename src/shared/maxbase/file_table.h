// The files of one area, read from its FILES.IDX, FILES.DAT and FILES.DMP into the FileTable.
// Row n stands for the n-th entry of FILES.IDX (its file number); entries that are not taken leave
// an empty row (empty name), which consumers pass over. The byte layouts are in layout.h. The
// readers print nothing: their warnings go into the caller's report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/console/report.h"

namespace maxbase {

// Rows the table holds unless the operator asks for more (MAXAREAFILES); FILES.IDX numbers its
// entries in 16 bits, so no area can need more than kLargestFileTable.
inline constexpr int kFileTableCapacity = 2000;
inline constexpr int kLargestFileTable = 65535;
inline constexpr int kDescriptionLimit = 1024;

struct FileEntry {
  char name[13] = {};                      // at most 12 characters; empty for an empty row
  std::uint16_t downloadCount = 0;
  std::uint32_t size = 0;
  std::uint16_t date = 0;                  // packed date word
  std::uint16_t time = 0;                  // packed time word
  std::optional<std::string> description;  // at most kDescriptionLimit characters, or absent
  bool IsEmpty() const { return name[0] == '\0'; }
};

struct FileTable {
  std::vector<FileEntry> rows;                 // at most `capacity`
  std::uint16_t capacity = kFileTableCapacity;  // the most rows an area is read into
  std::uint32_t leftOut = 0;  // entries of the last area's FILES.IDX beyond `capacity`
  // The storage of descriptions the rows gave up, taken again by the next area's descriptions:
  // reading area after area then allocates no string per file.
  std::vector<std::string> spareDescriptions;
};

// Joins a data path from the BBS with the Maximus directory: a relative path is taken inside
// `maxPath`, an absolute one (drive letter or leading separator) and an empty one stand as they
// are.
std::string DataPath(const char* maxPath, const std::string& path);

// The database base name of an area: its list path without the extension of its last component
// (only a "." after the last separator starts it), else its download path with "\FILES" appended
// (both taken inside `maxPath` when relative). The files are the base name plus ".IDX" and so on.
std::string DatabaseBaseName(const char* maxPath, const std::string& listPath,
                             const std::string& downloadPath);

// Reads one area's files into the table, at most `table.capacity` rows, and counts the FILES.IDX
// entries beyond them in `table.leftOut` (for the caller to report: only it knows the area's
// name). True (1) when the three files could be opened (even if no file was taken), false (0)
// otherwise, with the warning "\a\r\nWARNING: <file> access failed!\r\n" and the failed open in
// the report. A description that cannot be stored adds "\a\r\nWARNING: malloc() failed!\n". A
// description is the text before its first zero byte, at most 1024 characters. The record length
// L in record 0 names the layout (68: the UNIX build's, 64 and more: the OS/2 build's); an L below
// 64 cannot hold a record, so such an area has no files. A record without a name, or whose
// description offset has its top bit set, is not taken.
[[nodiscard]] bool ReadAreaFiles(platform::FolderNames& names, FileTable& table,
                                 const char* maxPath, const std::string& listPath,
                                 const std::string& downloadPath, console::Report& report);
// Reads the rows as ReadAreaFiles does (same result and warning) but leaves every description
// absent without reading FILES.DMP: enough to count an area's files and kilobytes.
[[nodiscard]] bool ReadAreaFileSizes(platform::FolderNames& names, FileTable& table,
                                     const char* maxPath, const std::string& listPath,
                                     const std::string& downloadPath, console::Report& report);
// Releases every row's description (it becomes absent; its storage waits for the next area's).
void FreeFileDescriptions(FileTable& table);

// Fetches the single record of file number `fileNumber` by the same layouts and rules; false when
// the number is not below `capacity` (a table of that capacity never held it), the files cannot
// be opened, the number is beyond FILES.IDX, or the record is not taken. An unreadable
// description gives the empty text.
[[nodiscard]] bool ReadFileRecord(platform::FolderNames& names, const char* maxPath,
                                  const std::string& listPath, const std::string& downloadPath,
                                  std::uint16_t fileNumber, std::uint32_t capacity,
                                  FileEntry& entry);

struct AreaDatabase;

// One area's records fetched one by one, as ReadFileRecord fetches them, with the area's files
// opened and record 0 read once for all of them: a page of search results fetches many records
// of one area. The files are opened at the first fetch that needs them, looked up through the
// names given to it, and stay open until it goes.
class AreaRecords {
 public:
  AreaRecords(const char* maxPath, const std::string& listPath, const std::string& downloadPath,
              std::uint32_t capacity);
  ~AreaRecords();
  AreaRecords(const AreaRecords&) = delete;
  AreaRecords& operator=(const AreaRecords&) = delete;

  // ReadFileRecord's result for file number `fileNumber` of this area.
  [[nodiscard]] bool Fetch(platform::FolderNames& names, std::uint16_t fileNumber,
                           FileEntry& entry);
  // The same, answered from the last kRememberedRecords results that it gave when it is one of
  // them: a result page lists a few files of each area, far apart in its files, and is asked for
  // again and again, while each file of the area is read a block at a time.
  [[nodiscard]] bool FetchRemembered(platform::FolderNames& names, std::uint16_t fileNumber,
                                     FileEntry& entry);
  // Remembers `entry` as Fetch's result for `fileNumber`, for FetchRemembered: a file tested
  // for a phrase that holds it is listed on the page, and its record need not be read again.
  void Remember(std::uint16_t fileNumber, const FileEntry& entry);
  // Reads FILES.IDX once, up to the capacity, and keeps the record number of each of its
  // entries (two bytes a file), so that the fetches after it read FILES.IDX no more: a phrase
  // tests files of each area again and again, a few at a time and far apart in FILES.IDX. True
  // when they are kept now; false when FILES.IDX cannot be read, its numbers would take more
  // than `mostBytes`, or they were asked for before.
  [[nodiscard]] bool KeepRecordNumbers(platform::FolderNames& names, std::size_t mostBytes);
  // The bytes the kept record numbers take (0 when none are kept).
  std::size_t RecordNumberBytes() const { return recordNumbers_.size() * sizeof(std::uint16_t); }
  // True once a fetch has opened the files (or found that they cannot be read).
  bool Opened() const { return opened_; }
  // The database's base name, as DatabaseBaseName gives it.
  const std::string& BaseName() const { return baseName_; }

 private:
  bool Readable(platform::FolderNames& names);
  bool RecordNumberOf(std::uint16_t fileNumber, std::uint16_t& recordNumber);

  static constexpr std::size_t kRememberedRecords = 4;
  struct Remembered {
    std::uint16_t fileNumber;
    bool fetched;  // Fetch's result
    FileEntry entry;
  };

  // Puts a result in the place of the oldest, unless its number is remembered already.
  void Keep(Remembered result);

  std::string baseName_;
  std::uint32_t capacity_;
  bool opened_ = false;
  std::unique_ptr<AreaDatabase> db_;  // the open files; none when they could not be read
  std::vector<Remembered> remembered_;  // the last results, the oldest replaced first
  std::size_t oldest_ = 0;
  bool recordNumbersAsked_ = false;
  bool recordNumbersKept_ = false;
  std::vector<std::uint16_t> recordNumbers_;  // by file number, as far as FILES.IDX goes
};

}  // namespace maxbase
