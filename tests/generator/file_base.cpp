/*
 * Builds the three database files in memory in one pass over the sizes, then writes them out. Each
 * file gets an index entry with its name and record number, a fixed-size record, and a dump entry
 * that the record finds by byte offset. All three buffers must therefore grow together, in the
 * same order.
 */
#include "file_base.h"

#include <filesystem>
#include <fstream>

#include "shared/maxbase/layout.h"

namespace pagetest {
namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

std::string FileName(std::size_t number) {
  const std::string digits = std::to_string(number);
  // Pads to four digits: 7 gives F0007.ZIP. The comparison comes first because sizes are unsigned
  // and 4 - 5 would wrap.
  return "F" + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits + ".ZIP";
}

void WriteFileBase(const std::string& directory, const std::vector<std::uint32_t>& sizes) {
  using namespace maxbase;
  std::filesystem::create_directories(directory);
  std::string index, data, dump(kDumpLeadSize, '\0');
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string name = FileName(i + 1);
    const std::string text = "Desc " + std::to_string(i + 1);

    unsigned char entry[kIndexEntrySize] = {};
    name.copy(reinterpret_cast<char*>(entry + kIndexNameAt), kIndexNameSize);
    PutWord(entry + kIndexRecordAt, static_cast<std::uint16_t>(i));
    index.append(reinterpret_cast<char*>(entry), sizeof entry);

    unsigned char record[kFileRecordSize] = {};
    name.copy(reinterpret_cast<char*>(record + kFileNameAt), kFileNameSize - 1);
    record[kFileRecordLengthAt] = kFileRecordSize;
    PutWord(record + kFileFlagsAt, kFileInUse);
    PutLong(record + kFileSizeAt, sizes[i]);
    // The offset has to be taken before the description is appended below.
    PutLong(record + kFileDescriptionAt, static_cast<std::uint32_t>(dump.size()));
    data.append(reinterpret_cast<char*>(record), sizeof record);

    unsigned char length[kDumpLengthSize];
    // The length counts the closing nul: "Desc 1" is stored as 7.
    PutWord(length, static_cast<std::uint16_t>(text.size() + 1));
    dump.append(reinterpret_cast<char*>(length), sizeof length).append(text).push_back('\0');
  }
  WriteBytes(directory + "/FILES.IDX", index);
  WriteBytes(directory + "/FILES.DAT", data);
  WriteBytes(directory + "/FILES.DMP", dump);
}

}  // namespace pagetest
