// The names that mark archives and their description members.
#include "archive/contents.h"

#include "platform/ascii.h"

namespace archives {
namespace {

// A suffix that is the whole name (".ZIP") makes no archive name.
bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  // The length test comes first, so the subtraction below cannot wrap around.
  return name.size() > suffix.size() &&
         platform::EqualsNoCase(name.substr(name.size() - suffix.size()), suffix);
}

std::string_view WithoutDotSlash(std::string_view name) {
  // Only one leading "./" goes: "docs/FILE_ID.DIZ" keeps its folder and so matches no description
  // name.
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
  // A compression suffix counts only around a tar: "a.tar.gz" is cut to "a.tar" and passes,
  // "notes.gz" to "notes" and fails, and a bare ".tar.gz" fails too.
  for (std::string_view compression : kTarCompressions) {
    if (EndsWithNoCase(fileName, compression)) {
      // The first match can decide: each suffix has its only dot in front, so no name ends with
      // two of them.
      return EndsWithNoCase(fileName.substr(0, fileName.size() - compression.size()), ".TAR");
    }
  }
  return false;
}

bool IsFileIdDiz(std::string_view name) {
  return platform::EqualsNoCase(WithoutDotSlash(name), "FILE_ID.DIZ");
}

bool IsDescriptionName(std::string_view name) {
  return IsFileIdDiz(name) || platform::EqualsNoCase(WithoutDotSlash(name), "DESC.SDI");
}

}  // namespace archives
