// The names that mark archives and their description members.
#include "archive/contents.h"

#include <algorithm>

#include "shared/console/ascii.h"

namespace archives {
namespace {

bool EndsWithNoCase(std::string_view name, std::string_view upperSuffix) {
  return name.size() > upperSuffix.size() &&
         std::equal(upperSuffix.begin(), upperSuffix.end(), name.end() - upperSuffix.size(),
                    [](char upper, char c) { return console::ToUpperAscii(c) == upper; });
}

bool SameNameNoCase(std::string_view name, std::string_view upper) {
  return name.size() == upper.size() &&
         std::equal(upper.begin(), upper.end(), name.begin(),
                    [](char u, char c) { return console::ToUpperAscii(c) == u; });
}

std::string_view WithoutDotSlash(std::string_view name) {
  return name.starts_with("./") ? name.substr(2) : name;
}

}  // namespace

bool IsArchiveName(std::string_view fileName) {
  static constexpr std::string_view kArchives[] = {
      ".ZIP", ".JAR", ".LZH", ".LHA", ".RAR", ".7Z",  ".CAB",  ".TAR", ".TGZ",
      ".TAZ", ".TBZ", ".TBZ2", ".TXZ", ".TLZ", ".TZST", ".ISO", ".CPIO", ".XAR"};
  static constexpr std::string_view kTarCompressions[] = {".GZ", ".Z",    ".BZ2", ".XZ",
                                                          ".LZ", ".LZMA", ".ZST", ".LZ4"};
  for (std::string_view extension : kArchives) {
    if (EndsWithNoCase(fileName, extension)) return true;
  }
  for (std::string_view compression : kTarCompressions) {
    if (EndsWithNoCase(fileName, compression)) {
      return EndsWithNoCase(fileName.substr(0, fileName.size() - compression.size()), ".TAR");
    }
  }
  return false;
}

bool IsFileIdDiz(std::string_view name) {
  return SameNameNoCase(WithoutDotSlash(name), "FILE_ID.DIZ");
}

bool IsDescriptionName(std::string_view name) {
  return IsFileIdDiz(name) || SameNameNoCase(WithoutDotSlash(name), "DESC.SDI");
}

}  // namespace archives
