#include "archive_maker.h"

#include <array>
#include <cstdio>
#include <filesystem>

#include "run_program.h"

namespace testsupport {
namespace {

// Writes the low byte first and drops all above 16 bits: 0x12345 becomes the bytes 45 23.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::uint32_t Crc32(const std::string& bytes) {
  // The table is filled once, on the first call. The polynomial is in reflected form, which is why
  // the bits move to the right.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  // Starting from all ones and inverting at the end makes the CRC of no data 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The CRC-16 of LZH (polynomial 0xA001, reflected).
std::uint16_t Crc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) {
      crc = static_cast<std::uint16_t>(crc & 1 ? 0xA001 ^ (crc >> 1) : crc >> 1);
    }
  }
  return crc;
}

// Deflate bits, least significant first; Huffman codes go in from their most significant bit.
class BitWriter {
 public:
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit(value >> i & 1);
  }
  void Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit(code >> i & 1);
  }
  // Flushes a partly filled byte, its unused high bits left at 0. It does not reset the writer, so
  // call it once, after the last bits.
  std::string Finish() {
    if (used_ > 0) out_ += static_cast<char>(current_);
    return out_;
  }

 private:
  void Bit(std::uint32_t bit) {
    // Between calls used_ stays in 0 to 7 and counts the bits already placed in current_.
    current_ |= bit << used_;
    if (++used_ == 8) {
      out_ += static_cast<char>(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint32_t current_ = 0;
  int used_ = 0;
};

// One fixed-Huffman block: the literal "A", then copies of 258 bytes from one back, each 13 bits
// (length code 285 is 11000101, distance code 0 is 00000), then a last literal for the rest.
std::string DeflateBomb(std::uint64_t bytes) {
  BitWriter out;
  out.Bits(1, 1);  // the last block
  out.Bits(1, 2);  // fixed Huffman codes
  const std::uint32_t literalA = 0x30 + 'A';  // literals 0-143: 8 bits from 00110000
  out.Code(literalA, 8);
  // The first literal accounts for one byte, so `bytes` must be at least 1; MakeZip calls this
  // only for a non-zero size. For 1000 bytes, 999 are left: three copies cover 774 and 225
  // literals the rest.
  std::uint64_t left = bytes - 1;
  for (; left >= 258; left -= 258) {
    out.Code(0xC5, 8);
    out.Code(0, 5);
  }
  for (; left > 0; --left) out.Code(literalA, 8);
  out.Code(0, 7);  // end of block (256)
  return out.Finish();
}

// The width counts the closing NUL, so Octal(0644, 8) gives "0000644" and a NUL. The value must
// fit in width - 1 octal digits; for the 12-byte size field that means below 8 GiB.
std::string Octal(std::uint64_t value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llo", width - 1, static_cast<unsigned long long>(value));
  return std::string(text, static_cast<std::size_t>(width - 1)) + '\0';
}

// Each replacement is exactly as long as the bytes it replaces. A shorter or longer one would
// shift the later fields and change the 512-byte length.
std::string TarHeader(const std::string& name, std::uint64_t size, char type) {
  std::string header(512, '\0');
  header.replace(0, std::min<std::size_t>(name.size(), 100), name.substr(0, 100));
  header.replace(100, 8, Octal(0644, 8));
  header.replace(108, 8, Octal(0, 8));
  header.replace(116, 8, Octal(0, 8));
  header.replace(124, 12, Octal(size, 12));
  header.replace(136, 12, Octal(989'999'999, 12));  // 2001-05-16
  header[156] = type;
  header.replace(257, 6, std::string("ustar\0", 6));
  header.replace(263, 2, "00");
  // The checksum is defined over the header with its own field read as eight spaces, so these go
  // in before summing. The result is stored as six digits, a NUL and a space.
  header.replace(148, 8, std::string(8, ' '));
  unsigned sum = 0;
  for (unsigned char c : header) sum += c;
  header.replace(148, 8, Octal(sum, 7) + ' ');
  return header;
}

std::string Padded(const std::string& data) {
  // The outer remainder keeps full blocks unpadded: 513 bytes get 511 zeros, 512 or 0 bytes get
  // none.
  return data + std::string((512 - data.size() % 512) % 512, '\0');
}

}  // namespace

std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, directory;
  for (const ZipEntry& entry : entries) {
    const std::string data = entry.bombBytes > 0 ? DeflateBomb(entry.bombBytes) : entry.data;
    const std::uint16_t method = entry.bombBytes > 0 ? 8 : 0;
    const auto size =
        static_cast<std::uint32_t>(entry.bombBytes > 0 ? entry.bombBytes : data.size());
    // A bomb's CRC field is simply 0, as its unpacked bytes are never built here.
    const std::uint32_t crc = entry.bombBytes > 0 ? 0 : Crc32(data);
    const std::uint16_t flags = entry.encrypted ? 1 : 0;
    // Taken before the local header is appended, because the directory must point at that header's
    // first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Local header and directory entry hold these fields in the same order, so one lambda keeps
    // the two in agreement.
    auto common = [&](std::string& header) {
      Put16(header, 20);  // version needed
      Put16(header, flags);
      Put16(header, method);
      Put16(header, kDosTime);
      Put16(header, kDosDate);
      Put32(header, crc);
      Put32(header, static_cast<std::uint32_t>(data.size()));
      Put32(header, size);
      Put16(header, static_cast<std::uint32_t>(entry.name.size()));
      Put16(header, 0);  // extra field
    };
    Put32(out, 0x04034b50);
    common(out);
    out += entry.name + data;
    Put32(directory, 0x02014b50);
    Put16(directory, 20);  // made by
    common(directory);
    Put16(directory, 0);  // comment
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    Put32(directory, entry.name.ends_with('/') ? 0x10 : 0);  // external: a DOS folder
    Put32(directory, offset);
    directory += entry.name;
  }
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count field has 16 bits. Capping it writes 65535 for 70000 entries, where plain truncation
  // would give 4464.
  Put16(out, static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), 0xFFFF)));
  Put16(out, static_cast<std::uint32_t>(std::min<std::size_t>(entries.size(), 0xFFFF)));
  Put32(out, static_cast<std::uint32_t>(directory.size()));
  Put32(out, directoryOffset);
  Put16(out, 0);
  return out;
}

std::string TarMemberHeader(const std::string& name, std::uint64_t size) {
  return TarHeader(name, size, '0');
}

std::string MakeTar(const std::vector<TarEntry>& entries, bool ended) {
  std::string out;
  for (const TarEntry& entry : entries) {
    if (entry.name.size() > 100) {
      // The size includes the NUL that ends the long name: 120 bytes are announced as 121 and
      // padded to one block. The normal header that follows holds only the first 100.
      out += TarHeader("././@LongLink", entry.name.size() + 1, 'L');
      out += Padded(entry.name + '\0');
    }
    out += TarHeader(entry.name, entry.data.size(), entry.type);
    out += Padded(entry.data);
  }
  if (ended) out += std::string(1024, '\0');
  return out;
}

std::string MakeLzh(const std::vector<TarEntry>& entries) {
  std::string out;
  for (const TarEntry& entry : entries) {
    // Level 0: size, checksum, method, packed and original size, DOS time and date, attribute,
    // level, name length and name, CRC-16 of the data; the size counts from the method on.
    std::string header = "-lh0-";
    Put32(header, static_cast<std::uint32_t>(entry.data.size()));
    Put32(header, static_cast<std::uint32_t>(entry.data.size()));
    Put16(header, kDosTime);
    Put16(header, kDosDate);
    header += '\x20';
    header += '\0';
    header += static_cast<char>(entry.name.size());
    header += entry.name;
    Put16(header, Crc16(entry.data));
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // One byte holds the header size, which is 22 plus the name length, so a name can have at most
    // 233 bytes.
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header + entry.data;
  }
  // A header size of zero marks the end of the archive.
  out += '\0';
  return out;
}

// The 7z header, as its format documents it: property ids (kHeader 1, kFilesInfo 5,
// kEmptyStream 14, kEmptyFile 15, kName 17, kEnd 0), numbers written in their nine-byte form (0xFF
// and eight bytes, little-endian), bit vectors from the most significant bit, names in UTF-16LE
// ending in a zero.
std::string MakeSevenZip(const std::vector<std::string>& emptyMembers) {
  const auto number = [](std::string& out, std::uint64_t value) {
    out += '\xFF';
    Put32(out, static_cast<std::uint32_t>(value));
    Put32(out, static_cast<std::uint32_t>(value >> 32));
  };
  const std::uint64_t count = emptyMembers.size();
  const std::string allSet((count + 7) / 8, '\xFF');
  std::string names(1, '\0');  // not stored elsewhere
  for (const std::string& name : emptyMembers) {
    for (char c : name) names += {c, '\0'};
    names += std::string(2, '\0');
  }
  std::string header = "\x01\x05";
  number(header, count);
  for (const char property : {'\x0E', '\x0F'}) {
    header += property;
    number(header, allSet.size());
    header += allSet;
  }
  header += '\x11';
  number(header, names.size());
  header += names;
  header += std::string(2, '\0');
  std::string start;  // where the header is, after the 32 bytes of the signature header
  Put32(start, 0);
  Put32(start, 0);
  Put32(start, static_cast<std::uint32_t>(header.size()));
  Put32(start, 0);
  Put32(start, Crc32(header));
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  Put32(out, Crc32(start));
  return out + start + header;
}

std::optional<std::string> FindTool(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/bin/"}) {
    const std::string path = folder + name;
    if (std::filesystem::exists(path)) return path;
  }
  return std::nullopt;
}

std::string Compress(const std::string& tool, const std::vector<std::string>& args,
                     const std::string& bytes) {
  const std::optional<std::string> path = FindTool(tool);
  if (!path) return {};
  const ProgramResult result = RunProgram(*path, args, {}, {}, "", bytes);
  return result.exitCode == 0 ? result.output : std::string();
}

std::string Gzip(const std::string& bytes) { return Compress("gzip", {"-9c"}, bytes); }

// The first block header follows the 12 bytes of the stream header: its size in 4-byte units
// less one, its flags (0 from xz: one filter, no sizes), then the filter: id 0x21 (LZMA2), the
// size of its properties (1) and the dictionary's code; then padding and the header's CRC-32.
std::string XzClaimingDictionary(const std::string& bytes, std::uint8_t code) {
  std::string xz = Compress("xz", {"-c", "-T1", "--lzma2=preset=1,dict=64KiB"}, bytes);
  constexpr std::size_t kHeader = 12;
  if (xz.size() < kHeader + 8 || xz[kHeader + 1] != '\0' || xz[kHeader + 2] != '\x21') return {};
  const std::size_t size = (static_cast<unsigned char>(xz[kHeader]) + 1u) * 4;
  xz[kHeader + 4] = static_cast<char>(code);
  std::string crc;
  Put32(crc, Crc32(xz.substr(kHeader, size - 4)));
  xz.replace(kHeader + size - 4, 4, crc);
  return xz;
}

std::string MakeManyMemberTarGz(std::uint64_t count) {
  constexpr std::uint64_t kPerMember = 1000;
  std::string headers;
  for (std::uint64_t i = 0; i < kPerMember; ++i) headers += TarHeader("EMPTY.TXT", 0, '0');
  const std::string block = Gzip(headers);
  std::string out;
  // For 2500 members the compressed block is added twice, and the last gzip member holds 500
  // headers and the end blocks.
  for (std::uint64_t done = 0; done + kPerMember <= count; done += kPerMember) out += block;
  std::string rest;
  for (std::uint64_t i = 0; i < count % kPerMember; ++i) rest += TarHeader("EMPTY.TXT", 0, '0');
  return out + Gzip(rest + std::string(1024, '\0'));
}

}  // namespace testsupport
