// Writes a Maximus file base the way Maximus's own compilers lay it out: FAREA.DAT with its header
// word, extension entries, division depths and empty division-end entries, and for each area a
// FILES.IDX sorted by name, FILES.DAT records of length L (possibly above 64) and a FILES.DMP that
// starts with three zero bytes and counts each text's zero byte in its length. Either in the OS/2
// build's layout or in the UNIX build's: 12-byte extension entries, download paths ending in "/",
// and 68-byte FILES.DAT records.
// Local paths (C:\MAX\FILE\GAMES) are written below a host root: drive C goes to <root>/c, and
// every directory is written in lower case so that readers must match names without case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/maxbase/layout.h"

namespace mkbbs {

enum class EntryKind { kArea, kDivisionBegin, kDivisionEnd };

struct FileSpec {
  std::string name;         // at most 12 characters
  std::uint16_t date = 0;   // packed date word
  std::uint16_t time = 0;   // packed time word
  std::uint32_t size = 0;
  std::uint32_t downloads = 0;
  std::uint16_t flags = 0;  // besides the in-use bit: maxbase::kFileOffline, kFileDeleted
  std::string description;  // may hold any byte but zero; may exceed 1024 characters
};

struct AreaSpec {
  EntryKind kind = EntryKind::kArea;
  std::string name;  // full name, with the prefixes of its divisions ("prog.os2.rexx")
  std::string access = "Normal";
  std::string downloadPath;
  std::string listPath;
  std::string description;
  std::uint16_t attributes = 0;     // maxbase::kAreaCdRom, kAreaNeverPublish
  std::uint16_t extensionCount = 1; // 8-byte extension entries written before the heap
  std::uint8_t recordLength = 64;   // L of the area's FILES.DAT in the OS/2 layout (68 is UNIX)
  std::vector<FileSpec> files;      // in upload order, which is FILES.DAT order
};

struct Bbs {
  std::string maxPath = "C:\\MAX";  // relative paths in the areas are taken inside it
  std::string areaFile = "FAREA.dat";
  std::vector<AreaSpec> areas;      // in FAREA.DAT order, division entries included
  maxbase::BaseLayout layout = maxbase::BaseLayout::kOs2;  // kOs2 or kUnix
};

// The bytes of FAREA.DAT for the entries (their files are not used), in the layout of `layout`.
std::vector<unsigned char> BuildAreaFile(const std::vector<AreaSpec>& areas,
                                         maxbase::BaseLayout layout = maxbase::BaseLayout::kOs2);

struct DatabaseBytes {
  std::vector<unsigned char> idx, dat, dmp;
};
// The bytes of one area's FILES.IDX, FILES.DAT and FILES.DMP. The record length picks the record
// layout as the readers do: 68 writes UNIX records, any other length from 64 up OS/2 records
// (a shorter length is written as 64).
DatabaseBytes BuildDatabase(const std::vector<FileSpec>& files, std::uint8_t recordLength);

// The host path under `root` of a local path; a relative one is taken inside `maxPath`. Drive
// letters become a lower-case folder below the root, directories are lower-cased.
std::string HostPath(const std::string& root, const std::string& maxPath,
                     const std::string& localPath);

// Writes bytes to a host path, creating its directories. Returns 0, or -1 when it cannot.
[[nodiscard]] int WriteBytes(const std::string& hostPath, const std::vector<unsigned char>& bytes);

// Writes FAREA.DAT of the BBS below the root (in its MAXPATH). Returns 0 or -1.
[[nodiscard]] int WriteAreaFile(const Bbs& bbs, const std::string& root);
// Writes the database of one ordinary area below the root, under the names the readers derive
// from its paths, with lower-case extensions ("files.dat", "SIMTEL.dat"). Returns 0 or -1.
[[nodiscard]] int WriteAreaDatabase(const Bbs& bbs, const AreaSpec& area, const std::string& root);
// Writes a small placeholder file for every file of the area, in its download folder under the
// name the listings link to, so that a published demo site has no dead download link; a deleted
// record's file too, as the BBS keeps it until it is purged. Returns 0 or -1.
[[nodiscard]] int WritePlaceholders(const Bbs& bbs, const AreaSpec& area, const std::string& root);
// Writes FAREA.DAT and every ordinary area's database. Returns 0 or -1.
[[nodiscard]] int WriteBbs(const Bbs& bbs, const std::string& root);

}  // namespace mkbbs
