#include "generator/static_search/format.h"

#include <array>

#ifdef LISTORA_HAVE_ZLIB
#include <zlib.h>
#endif

namespace generator::static_search {
namespace {

// CRC-32 (the polynomial of gzip and PNG), from a table made once.
std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : bytes) {
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 16777619u;
  }
  return hash;
}

void AppendLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

ShardBytes::ShardBytes(ShardKind kind) {
  bytes_.assign(kMagic, sizeof kMagic);
  U8(static_cast<std::uint8_t>(kind));
  U8(0);
  U16(0);
}

void ShardBytes::U16(std::uint16_t value) {
  U8(static_cast<std::uint8_t>(value & 0xFF));
  U8(static_cast<std::uint8_t>(value >> 8));
}

void ShardBytes::U32(std::uint32_t value) { AppendLittleEndian(bytes_, value); }

void ShardBytes::PatchU32(std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void ShardBytes::Varint(std::uint64_t value) {
  while (value >= 0x80) {
    U8(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  U8(static_cast<std::uint8_t>(value));
}

std::string ContentName(std::string_view bytes) {
  std::string name;
  AppendLittleEndian(name, Crc32(bytes));
  AppendLittleEndian(name, Fnv1a(bytes));
  return name;
}

std::string NameText(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : name) {
    text.push_back(kDigits[static_cast<std::uint8_t>(byte) >> 4]);
    text.push_back(kDigits[static_cast<std::uint8_t>(byte) & 0xF]);
  }
  return text;
}

std::uint32_t CutHash(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  return value ^ (value >> 16);
}

std::uint32_t CutHash(std::string_view bytes) { return CutHash(Fnv1a(bytes)); }

#ifdef LISTORA_HAVE_ZLIB
std::string Packed(const std::string& bytes) {
  z_stream stream{};
  // 15 + 16: a gzip wrapper, which browsers unpack through DecompressionStream("gzip").
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END ? out : std::string();
}
#else
std::string Packed(const std::string& bytes) { return bytes; }
#endif

}  // namespace generator::static_search
