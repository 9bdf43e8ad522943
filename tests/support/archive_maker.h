// Archives made at test time. ZIP, tar and LZH are written here byte by byte, so that a test can
// have exactly the damage or the hostile header it needs; compression and the formats too large
// to write by hand come from Debian's own tools (gzip, zip, 7z), run as programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A DOS date and time as ZIP and LZH store them: 2001-05-17 13:45:30.
inline constexpr std::uint16_t kDosDate = (2001 - 1980) << 9 | 5 << 5 | 17;
inline constexpr std::uint16_t kDosTime = 13 << 11 | 45 << 5 | 30 / 2;

struct ZipEntry {
  std::string name;                 // stored as these bytes, without the UTF-8 flag
  std::string data;                 // stored as it is (no compression)
  std::uint64_t bombBytes = 0;      // if not 0: deflated data that unpacks to this many "A"s
  bool encrypted = false;           // flagged as encrypted; the data is taken for ciphertext
};

// A whole ZIP: local headers with data, the central directory and its end record.
std::string MakeZip(const std::vector<ZipEntry>& entries);

struct TarEntry {
  std::string name;  // a name longer than 100 bytes gets a GNU long-name entry before it
  std::string data;
  char type = '0';   // '0' a file, '5' a folder
};

// The ustar header of a member of `size` bytes (less than 8 GB), for an archive whose data is made
// otherwise.
std::string TarMemberHeader(const std::string& name, std::uint64_t size);

// A ustar archive: a header and the data of each entry, then the two zero blocks that end it
// unless `ended` is false.
std::string MakeTar(const std::vector<TarEntry>& entries, bool ended = true);

// A 7z of empty members (ASCII names), its header stored as it is: the signature header, and
// the header's list of files (their count, which are empty, their names) at its end.
std::string MakeSevenZip(const std::vector<std::string>& emptyMembers);

// An LZH archive of stored (-lh0-) members with level 0 headers, as LHA for DOS wrote them.
std::string MakeLzh(const std::vector<TarEntry>& entries);

// The path of a Debian tool (/usr/bin or /bin), or nothing when it is not installed.
std::optional<std::string> FindTool(const std::string& name);
// `bytes` through the Debian tool `tool` (a compressor writing to standard output) with `args`;
// empty when the tool is missing or fails.
std::string Compress(const std::string& tool, const std::vector<std::string>& args,
                     const std::string& bytes);
// `bytes` compressed by gzip -9; empty when gzip is missing or fails.
std::string Gzip(const std::string& bytes);
// `bytes` as an .xz stream whose header claims a dictionary of (2 | (code & 1)) << (code / 2 + 11)
// bytes (code 36 is 1 GB), whatever the data needs: compressed with a dictionary of 64 KB, which
// unpacks with any larger one. Empty when xz is missing or fails.
std::string XzClaimingDictionary(const std::string& bytes, std::uint8_t code);
// A tar.gz of `count` empty members named EMPTY.TXT, made cheaply: one gzip member of 1000
// headers repeated (gzip streams may be concatenated), then one with the end blocks.
std::string MakeManyMemberTarGz(std::uint64_t count);

}  // namespace testsupport
