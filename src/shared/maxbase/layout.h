// The on-disk layouts of the Maximus file base, as Maximus's compilers write them: FAREA.DAT (the
// area definitions) and each area's FILES.IDX, FILES.DAT and FILES.DMP. The readers in this folder
// and the tools/mkbbs writer both take their offsets from here, so the layout lives in one place.
// Every number is little-endian and unsigned; records are read and written byte by byte.
//
// Maximus's OS/2 build and its UNIX build write the same files with different struct packing:
// the UNIX build widens FAREA.DAT's extension entries from 8 to 12 bytes and FILES.DAT's records
// from 64 to 68. The readers tell the two apart per file (see the FAREA.DAT and FILES.DAT notes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

namespace maxbase {

// The build of Maximus that wrote a file. A FAREA.DAT in which no area has extension entries
// does not say, and reads alike in both.
enum class BaseLayout : std::uint8_t { kUndecided, kOs2, kUnix };

// ---- FAREA.DAT ------------------------------------------------------------------------------
//
// OFFSET  SIZE        MEANING
//      0     4        file header, 0x1A01953A (read and ignored)
//      4   ...        area entries: fixed record, extension entries, string heap, one after another
//
// Area entry, fixed record:
// OFFSET  SIZE  MEANING
//      0     2  length of the fixed record; 64 (anything else ends the data)
//      2     2  number n of extension entries after the fixed record (skipped)
//      4     2  length of the string heap after the extension entries
//      6     2  division depth (not used when reading)
//      8     2  heap offset of the access text ("Normal", "Normal/1", "Sysop More")
//     10     2  heap offset of the area name (with its divisions' prefix: "prog.os2.rexx")
//     12     2  heap offset of the download path
//     14     2  not used
//     16     2  heap offset of the file-list path
//     18     2  heap offset of the description
//     20    12  not used
//     32     2  attribute bits (kAreaCdRom, ...)
//     34    30  not used
//     64  E x n extension entries of E bytes each (8 or 12, see below)
//   then  heap  zero-terminated texts, each addressed by its byte offset from the heap's start
//
// A division-end entry has empty texts and a 2-byte heap (one zero byte addressed by every offset).
//
// Extension entry (an override of one menu option inside the area), OS/2 build, E = 8:
// OFFSET  SIZE  MEANING
//      0     2  option word
//      2     1  name byte
//      3     1  reserved
//      4     2  heap offset
//      6     2  heap offset
// UNIX build, E = 12:
// OFFSET  SIZE  MEANING
//      0     4  option word
//      4     1  name byte
//      5     1  reserved
//      6     2  heap offset
//      8     2  heap offset
//     10     2  padding; undefined (real files hold leftover bytes)
//
// Nothing in the file names its build, so the reader decides E at the first area that has
// extension entries: with the right E, that area's heap ends in a zero byte and the next fixed
// record starts with the length word 64 (or the file ends there), and that record's own heap ends
// in a zero byte too. The size that fits better wins; if both fit alike or neither fits, the file
// is refused. A file cut inside that area simply ends the data, as any short read does.
// Download paths written by the UNIX build end in "/", so "C:\FILE\" is stored as "C:\FILE\/";
// the reader takes such a pair as one separator.
inline constexpr std::uint32_t kAreaFileHeader = 0x1A01953A;
inline constexpr std::size_t kAreaFileHeaderSize = 4;
inline constexpr std::size_t kAreaRecordSize = 64;
inline constexpr std::size_t kAreaExtensionSizeOs2 = 8;
inline constexpr std::size_t kAreaExtensionSizeUnix = 12;
inline constexpr std::size_t kAreaHeapLimit = 2048;  // longer heaps are passed over

inline constexpr std::size_t AreaExtensionSize(BaseLayout layout) {
  return layout == BaseLayout::kUnix ? kAreaExtensionSizeUnix : kAreaExtensionSizeOs2;
}

inline constexpr std::size_t kAreaRecordLengthAt = 0;
inline constexpr std::size_t kAreaExtensionCountAt = 2;
inline constexpr std::size_t kAreaHeapLengthAt = 4;
inline constexpr std::size_t kAreaDivisionDepthAt = 6;
inline constexpr std::size_t kAreaAccessAt = 8;
inline constexpr std::size_t kAreaNameAt = 10;
inline constexpr std::size_t kAreaDownloadPathAt = 12;
inline constexpr std::size_t kAreaListPathAt = 16;
inline constexpr std::size_t kAreaDescriptionAt = 18;
inline constexpr std::size_t kAreaAttributesAt = 32;
static_assert(kAreaAttributesAt + 2 <= kAreaRecordSize);

inline constexpr std::uint16_t kAreaCdRom = 0x0001;          // slow medium; INCLUDECDROM decides
inline constexpr std::uint16_t kAreaNeverPublish = 0x0008;
inline constexpr std::uint16_t kAreaDivisionBegin = 0x4000;
inline constexpr std::uint16_t kAreaDivisionEnd = 0x8000;

// ---- FILES.IDX ------------------------------------------------------------------------------
//
// One 16-byte entry per file, sorted by file name; the entry's position is the file number.
// OFFSET  SIZE  MEANING
//      0    12  file name in upper case, zero padded (the sort key; not used when reading)
//     12     2  not used
//     14     2  record number of the file in FILES.DAT
inline constexpr std::size_t kIndexEntrySize = 16;
inline constexpr std::size_t kIndexNameAt = 0;
inline constexpr std::size_t kIndexNameSize = 12;
inline constexpr std::size_t kIndexRecordAt = 14;
static_assert(kIndexRecordAt + 2 == kIndexEntrySize);

// ---- FILES.DAT ------------------------------------------------------------------------------
//
// Fixed-length records; record r starts at r x L, L being byte 13 of record 0. L names the build:
// 68 is the UNIX record; any other L from 64 up is the OS/2 record, of which only the first 64
// bytes are read (longer records add fields no reader here uses). An L below 64 cannot hold a
// record, so such a file has no files.
//
// OS/2 build, L >= 64, L != 68:
// OFFSET  SIZE  MEANING
//      0    13  file name, zero-terminated
//     13     1  record length L (taken from record 0 only)
//     14     2  flag bits (kFileInUse, ...)
//     16     6  not used
//     22     4  download count
//     26     2  file date, packed date word
//     28     2  file time, packed time word
//     30     4  upload date and time words (not used when reading)
//     34     4  file size in bytes
//     38     4  not used
//     42     4  byte offset of the description in FILES.DMP
//     46    18  not used
//
// UNIX build, L = 68 (the 32-bit fields moved to 4-byte boundaries):
// OFFSET  SIZE  MEANING
//      0    13  file name, zero-terminated
//     13     1  record length L, 68
//     14     2  flag bits
//     16     8  not used
//     24     4  download count
//     28     2  file date, packed date word
//     30     2  file time, packed time word
//     32     4  upload date and time words (not used when reading)
//     36     4  file size in bytes
//     40     4  not used
//     44     4  byte offset of the description in FILES.DMP
//     48    20  not used
inline constexpr std::size_t kFileNameAt = 0;
inline constexpr std::size_t kFileNameSize = 13;
inline constexpr std::size_t kFileRecordLengthAt = 13;
inline constexpr std::size_t kFileFlagsAt = 14;

// Where one build keeps the fields that differ; `size` is the part of each record that is read.
struct FileRecordLayout {
  BaseLayout build;
  std::size_t size;
  std::size_t downloadsAt;
  std::size_t dateAt;
  std::size_t timeAt;
  std::size_t uploadAt;  // upload date and time words, written by tools/mkbbs only
  std::size_t sizeAt;
  std::size_t descriptionAt;
};
inline constexpr FileRecordLayout kFileRecordOs2{BaseLayout::kOs2, 64, 22, 26, 28, 30, 34, 42};
inline constexpr FileRecordLayout kFileRecordUnix{BaseLayout::kUnix, 68, 24, 28, 30, 32, 36, 44};
static_assert(kFileRecordOs2.descriptionAt + 4 <= kFileRecordOs2.size);
static_assert(kFileRecordUnix.descriptionAt + 4 <= kFileRecordUnix.size);
inline constexpr std::size_t kFileRecordMinimum = kFileRecordOs2.size;

// The record layout a record length L stands for; nullptr when L is too short for a record.
inline constexpr const FileRecordLayout* FileRecordLayoutFor(unsigned recordLength) {
  if (recordLength == kFileRecordUnix.size) return &kFileRecordUnix;
  return recordLength >= kFileRecordOs2.size ? &kFileRecordOs2 : nullptr;
}

inline constexpr std::uint16_t kFileInUse = 0x0001;    // must be set for the record to count
inline constexpr std::uint16_t kFileOffline = 0x0002;  // listed but not on disk (offline CD-ROM)
inline constexpr std::uint16_t kFileDeleted = 0x0004;

// ---- FILES.DMP ------------------------------------------------------------------------------
//
// Starts with three zero bytes; then the descriptions, each at the offset its record names:
// OFFSET  SIZE  MEANING
//      0     2  length n, counting the text's terminating zero byte (an empty text has n = 1)
//      2     n  the text and its zero byte; the description is the text before its first zero
inline constexpr std::size_t kDumpLeadSize = 3;
inline constexpr std::size_t kDumpLengthSize = 2;

// ---- Little-endian fields -------------------------------------------------------------------

// A word is 16 bits, a long 32, both unsigned.

inline std::uint16_t GetWord(const unsigned char* at) { return platform::GetLittle16(at); }
inline std::uint32_t GetLong(const unsigned char* at) { return platform::GetLittle32(at); }
inline void PutWord(unsigned char* at, std::uint16_t value) { platform::PutLittle16(at, value); }
inline void PutLong(unsigned char* at, std::uint32_t value) { platform::PutLittle32(at, value); }

}  // namespace maxbase
