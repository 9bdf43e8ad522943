// The on-disk layouts of the Maximus file base, as Maximus's compilers write them: FAREA.DAT (the
// area definitions) and each area's FILES.IDX, FILES.DAT and FILES.DMP. The readers in this folder
// and the tools/mkbbs writer both take their offsets from here, so the layout lives in one place.
// Every number is little-endian and unsigned; records are read and written byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace maxbase {

// ---- FAREA.DAT ------------------------------------------------------------------------------
//
// OFFSET  SIZE        MEANING
//      0     4        file header, 0x1A01953A (read and ignored)
//      4   ...        area entries: fixed record, extension entries, string heap, one after another
//
// Area entry, fixed record:
// OFFSET  SIZE  MEANING
//      0     2  length of the fixed record; 64 (anything else ends the data)
//      2     2  number of 8-byte extension entries after the fixed record (skipped)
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
//     64  8 x n extension entries
//   then  heap  zero-terminated texts, each addressed by its byte offset from the heap's start
//
// A division-end entry has empty texts and a 2-byte heap (one zero byte addressed by every offset).
inline constexpr std::uint32_t kAreaFileHeader = 0x1A01953A;
inline constexpr std::size_t kAreaFileHeaderSize = 4;
inline constexpr std::size_t kAreaRecordSize = 64;
inline constexpr std::size_t kAreaExtensionSize = 8;
inline constexpr std::size_t kAreaHeapLimit = 2048;  // longer heaps are passed over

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
// Fixed-length records; record r starts at r x L, L being byte 13 of record 0 (L may exceed 64;
// only the first 64 bytes are read).
// OFFSET  SIZE  MEANING
//      0    13  file name, zero-terminated
//     13     1  record length L (taken from record 0 only)
//     14     2  flag bits (kFileInUse, ...)
//     16     6  not used
//     22     4  download count
//     26     2  file date, packed date word
//     28     2  file time, packed time word
//     30     4  not used
//     34     4  file size in bytes
//     38     4  not used
//     42     4  byte offset of the description in FILES.DMP
//     46    18  not used
inline constexpr std::size_t kFileRecordSize = 64;
inline constexpr std::size_t kFileNameAt = 0;
inline constexpr std::size_t kFileNameSize = 13;
inline constexpr std::size_t kFileRecordLengthAt = 13;
inline constexpr std::size_t kFileFlagsAt = 14;
inline constexpr std::size_t kFileDownloadsAt = 22;
inline constexpr std::size_t kFileDateAt = 26;
inline constexpr std::size_t kFileTimeAt = 28;
inline constexpr std::size_t kFileSizeAt = 34;
inline constexpr std::size_t kFileDescriptionAt = 42;
static_assert(kFileDescriptionAt + 4 <= kFileRecordSize);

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

inline std::uint16_t GetWord(const unsigned char* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline std::uint32_t GetLong(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}
inline void PutWord(unsigned char* at, std::uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}
inline void PutLong(unsigned char* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace maxbase
