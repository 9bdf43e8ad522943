// Small helpers for the file base tests: hand-made FAREA.DAT entries, byte edits in the style of
// SetByte/ShrinkSize, and a captured standard output.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shared/maxbase/layout.h"

namespace maxbasetest {

using Bytes = std::vector<unsigned char>;

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One FAREA.DAT entry built byte by byte: a fixed record with the given words, `extensions`
// extension entries of `extensionSize` bytes, then `heap` (whose length goes in the record unless
// `heapLength` says other).
struct RawArea {
  std::uint16_t recordLength = 64;
  std::uint16_t extensions = 0;
  Bytes heap;
  int heapLength = -1;  // -1: the heap's own size
  std::uint16_t access = 0, name = 0, download = 0, list = 0, description = 0;
  std::uint16_t attributes = 0;

  void AppendTo(Bytes& out, std::size_t extensionSize = maxbase::kAreaExtensionSizeOs2) const {
    unsigned char record[maxbase::kAreaRecordSize] = {};
    maxbase::PutWord(record + maxbase::kAreaRecordLengthAt, recordLength);
    maxbase::PutWord(record + maxbase::kAreaExtensionCountAt, extensions);
    maxbase::PutWord(record + maxbase::kAreaHeapLengthAt,
                     static_cast<std::uint16_t>(heapLength < 0 ? heap.size() : heapLength));
    maxbase::PutWord(record + maxbase::kAreaAccessAt, access);
    maxbase::PutWord(record + maxbase::kAreaNameAt, name);
    maxbase::PutWord(record + maxbase::kAreaDownloadPathAt, download);
    maxbase::PutWord(record + maxbase::kAreaListPathAt, list);
    maxbase::PutWord(record + maxbase::kAreaDescriptionAt, description);
    maxbase::PutWord(record + maxbase::kAreaAttributesAt, attributes);
    out.insert(out.end(), record, record + sizeof record);
    out.insert(out.end(), extensions * extensionSize, 0xAA);
    out.insert(out.end(), heap.begin(), heap.end());
  }
};

// A heap "\0Normal\0NAME\0PATH\0\0DESC\0" with the offsets of its texts set in `area`.
inline RawArea SimpleArea(const std::string& name, const std::string& access = "Normal") {
  RawArea area;
  area.heap.push_back(0);
  auto add = [&](const std::string& text) {
    std::uint16_t at = static_cast<std::uint16_t>(area.heap.size());
    area.heap.insert(area.heap.end(), text.begin(), text.end());
    area.heap.push_back(0);
    return at;
  };
  area.access = add(access);
  area.name = add(name);
  area.download = add("C:\\FILES\\" + name);
  area.description = add("About " + name);
  return area;
}

inline Bytes AreaFileHeader() {
  Bytes out(4);
  maxbase::PutLong(out.data(), maxbase::kAreaFileHeader);
  return out;
}

// Writes a file as a new one. Emptying and rewriting an existing file makes some file systems
// flush it on close, which would slow the many rewrites of the robustness tests to a crawl.
inline void WriteFresh(const std::string& path, const Bytes& bytes) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Standard output written while `action` runs.
inline std::string CapturedOutput(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

}  // namespace maxbasetest
