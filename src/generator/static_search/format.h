// The static search's files: the keyword and date indexes cut into small shards that a browser
// fetches as a query needs them, the result rows in blocks by area, and the tables that lead to
// them. This header is the one description of their bytes, for the writer here and for the
// script (search.js), which reads them with the same names. Every number is little-endian or a
// varint (7 bits a byte, low bits first, high bit set on every byte but the last).
//
// The folder (listora-search in HTMLPATH): "current", the pointer file, one line with the name
// of the manifest in use; s/HH/NAME.bin, the shards named by their contents (HH: the name's
// first two digits); r/AREA/VERSION-BLOCK.bin, the record blocks of an area's version;
// keep-NAME.lst, the shards of the version whose manifest is NAME, a path a line, for the
// clean-up of later runs; and search.js.
//
// Shard envelope, every shard (gzip of these bytes where the build has zlib, else as they are):
//   | Offset | Size | Meaning                                                           |
//   | 0      | 4    | magic "LSS1"                                                      |
//   | 4      | 1    | kind (ShardKind)                                                  |
//   | 5      | 3    | zero                                                              |
//   | 8      | ...  | payload of the kind                                               |
// A shard named by its contents (s/HH/NAME.bin) is named by ContentName of these bytes, before
// compression: the script recomputes it and refuses a shard whose name does not match.
//
// Values: a FileRef v is stored as u = v XOR 0x80000000, so that unsigned order is the index's
// signed order; a list stores its first u as a varint and each further one as the varint of its
// difference from the one before.
//
// Key block (kind kKeyBlock), keys in index order, each the index key with A-Z as a-z:
//   | 8 | 4 | n, keys in the block                                                  |
//   | 12| . | n entries: shared (1: bytes shared with the previous key), suffix length |
//   |   |   | (1), suffix bytes, count (varint: entries under the key), then either    |
//   |   |   | count values (count <= kInlineValues) or chunks (varint c) and c times:  |
//   |   |   | first u (varint), entries (varint), chunk name (8 bytes, ContentName)    |
// Postings chunk (kind kPostings): | 8 | 4 | n | 12 | . | n values as a list |
// Date block (kind kDateBlock), keys of 8 characters in index order:
//   | 8 | 4 | m, keys in the block | 12 | . | m times: key (8 bytes), count (varint), values |
// Record block (kind kRecords), the files kRecordsPerBlock * block .. of one area:
//   | 8  | 2 | area number                                                            |
//   | 10 | 2 | block number                                                           |
//   | 12 | 8 | the area's version: ContentName of every block's bytes from offset 28  |
//   |    |   | on, block after block (a block without listed files as one zero byte); |
//   |    |   | also in the shard's name                                               |
//   | 20 | 8 | ContentName of this block's bytes from offset 28 on                    |
//   | 28 | 1 | slot bits: bit i set when file kRecordsPerBlock * block + i is listed  |
//   | 29 | . | per listed file: size (varint), packed date (2), flags (1: bit 0 a      |
//   |    |   | contents page), name length (1), name bytes, description length        |
//   |    |   | (varint), description bytes (code page 437, at most 1024)              |
// The manifest, the areas, the key table (its top and its groups) and the date table are JSON
// payloads (kinds kManifest, kAreas, kKeyTable, kKeyGroup, kDateTable); their fields are
// described beside their writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace generator::static_search {

inline constexpr char kMagic[4] = {'L', 'S', 'S', '1'};
inline constexpr std::size_t kEnvelopeSize = 8;

enum class ShardKind : std::uint8_t {
  kManifest = 1,
  kAreas = 2,
  kKeyTable = 3,
  kKeyBlock = 4,
  kPostings = 5,
  kDateTable = 6,
  kDateBlock = 7,
  kRecords = 8,
  kKeyGroup = 9,
};

// A key lists its values in its entry up to this many; more go into postings chunks.
inline constexpr std::size_t kInlineValues = 32;
// Result rows per record block: a first page of scattered hits reads one small block per hit.
inline constexpr std::size_t kRecordsPerBlock = 8;
// The longest description a result row shows, as the search program reads it.
inline constexpr std::size_t kDescriptionLimit = 1024;
// Bytes of a ContentName.
inline constexpr std::size_t kNameBytes = 8;

// Appends little-endian numbers and varints to a shard under construction.
class ShardBytes {
 public:
  explicit ShardBytes(ShardKind kind);
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  // Overwrites four bytes at `offset`, for a count known only at the end.
  void PatchU32(std::size_t offset, std::uint32_t value);
  void Varint(std::uint64_t value);
  void Bytes(std::string_view bytes) { bytes_.append(bytes); }
  std::size_t Size() const { return bytes_.size(); }
  const std::string& Data() const { return bytes_; }

 private:
  std::string bytes_;
};

// The unsigned form of a FileRef that lists are delta-coded in.
constexpr std::uint32_t OrderedValue(std::int32_t fileRef) {
  return static_cast<std::uint32_t>(fileRef) ^ 0x80000000u;
}

// The 8 bytes that name a shard: CRC-32 then FNV-1a (32 bits), each little-endian, of `bytes`.
std::string ContentName(std::string_view bytes);
// Sixteen lower-case hexadecimal digits of a ContentName.
std::string NameText(std::string_view name);
// A 32-bit mix of a number, which chooses stable cut points: the same entries cut the same way
// in every run, so that a block whose entries did not change keeps its name.
std::uint32_t CutHash(std::uint32_t value);
std::uint32_t CutHash(std::string_view bytes);

// The bytes as stored: gzip where the build has zlib, else unchanged. Empty on failure.
std::string Packed(const std::string& bytes);

}  // namespace generator::static_search
