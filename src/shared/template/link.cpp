// Download link prefixes. Local paths may use "\" or "/" between directories; the prefix always
// uses "/" and lower case, as the web server publishes the download tree.
#include "shared/template/link.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/ascii.h"
#include "shared/template/output.h"
#include "shared/template/sources.h"

namespace tmpl {
namespace {

constexpr std::size_t kPrefixLength = kFileLinkPrefixSize - 1;
constexpr char kSearchProgram[] = "cgi-bin/sorvind.exe";
// The area name in a listing page's address: escaped as AREALINK escapes it, within the limit of
// the return links (which escape the same names).
constexpr std::uint16_t kPageNameLimit = 255;

// The prefix being built; text beyond 159 characters is cut off.
struct PrefixBuilder {
  char text[kFileLinkPrefixSize] = {};
  std::size_t length = 0;

  void Append(std::string_view part) {
    std::size_t room = kPrefixLength - length;
    std::size_t count = part.size() < room ? part.size() : room;
    std::memcpy(text + length, part.data(), count);
    length += count;
  }
  bool EndsWithSeparator() const { return length > 0 && platform::IsSeparator(text[length - 1]); }
  // Ends a directory: a final separator becomes "/", otherwise "/" is added.
  void EndDirectory() {
    if (EndsWithSeparator()) {
      text[length - 1] = '/';
    } else {
      Append("/");
    }
  }
};

bool SameLocalChar(char a, char b) {
  if (platform::IsSeparator(a) && platform::IsSeparator(b)) return true;
  return platform::ToLowerAscii(a) == platform::ToLowerAscii(b);
}

// The download path with its drive ("D:\") or its leading separator taken off.
std::string_view WithoutDrive(std::string_view path) {
  if (path.find(':') != std::string_view::npos) {
    // Drive letter and colon, then the separator that follows them, if any.
    std::size_t skip = path.size() < 2 ? path.size() : 2;
    if (skip < path.size() && platform::IsSeparator(path[skip])) ++skip;
    return path.substr(skip);
  }
  if (!path.empty() && platform::IsSeparator(path.front())) return path.substr(1);
  return path;
}

void AppendMapped(const config::DriveMap& map, std::string_view path, PrefixBuilder& prefix) {
  std::string_view target = FieldText(map.linkPath);
  if (!target.empty() && platform::IsSeparator(target.front())) target.remove_prefix(1);
  prefix.Append(target);
  if (!prefix.EndsWithSeparator()) prefix.Append("/");
  if (path.empty()) return;
  std::string_view rest = path.substr(FieldText(map.localPrefix).size());
  if (!rest.empty() && platform::IsSeparator(rest.front())) rest.remove_prefix(1);
  prefix.Append(rest);
  prefix.EndDirectory();
}

}  // namespace

const config::DriveMap* FindDriveMapping(const config::Settings& settings, const char* path) {
  std::string_view local(path);
  int count = settings.driveMapCount < config::kDriveMapCapacity ? settings.driveMapCount
                                                                 : config::kDriveMapCapacity;
  for (int i = 0; i < count; ++i) {
    std::string_view source = FieldText(settings.MAPDRIVE[i].localPrefix);
    if (source.size() > local.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < source.size() && same; ++k)
      same = SameLocalChar(source[k], local[k]);
    if (same) return &settings.MAPDRIVE[i];
  }
  return nullptr;
}

const char* BuildFileLinkPrefix(const config::Settings& settings, const maxbase::AreaEntry& area,
                                char (&prefix)[kFileLinkPrefixSize]) {
  const std::string& downloadPath = area.downloadPath;
  std::string_view path = downloadPath;
  PrefixBuilder builder;
  std::string_view base = FieldText(settings.FILELINKPATH);
  if (!base.empty()) {
    builder.Append(base);
    if (!builder.EndsWithSeparator()) builder.Append("/");
  }
  const config::DriveMap* map = FindDriveMapping(settings, downloadPath.c_str());
  if (map != nullptr) {
    AppendMapped(*map, path, builder);
  } else if (!path.empty()) {
    builder.Append(WithoutDrive(path));
    builder.EndDirectory();
  }
  for (std::size_t i = 0; i < builder.length; ++i) {
    char c = builder.text[i];
    builder.text[i] = c == '\\' ? '/' : platform::ToLowerAscii(c);
  }
  std::memcpy(prefix, builder.text, builder.length);
  prefix[builder.length] = '\0';
  return prefix;
}

std::string ListingPageAddress(const config::Settings& settings, std::string_view areaName,
                               unsigned page, const escape::CharRules& rules) {
  char name[kPageNameLimit];
  std::string address(FieldText(settings.HTMLLINKPATH));
  address += escape::EncodeUrl(name, kPageNameLimit, areaName, rules);
  if (page > 0) {
    char number[kUnsignedDigits];
    address.append(number, FormatUnsigned(number, page, 2));
  }
  address += '.';
  address += FieldText(settings.HTMLEXTENSION);
  return address;
}

std::string MainIndexAddress(const config::Settings& settings) {
  std::string address(FieldText(settings.HTMLLINKPATH));
  address.append(FieldText(settings.HTMLFILE))
      .append(".")
      .append(FieldText(settings.HTMLEXTENSION));
  return address;
}

std::string SearchProgramAddress(const config::Settings& settings) {
  const std::string_view cgi = FieldText(settings.CGISRVRPATH);
  if (!cgi.empty()) return std::string(cgi);
  std::string address(FieldText(settings.RETURNLINKPATH));
  if (address.empty() || address.back() != '/') address += '/';
  return address + kSearchProgram;
}

std::string ResultPageAddress(const config::Settings& settings, const PageContext& page,
                              unsigned number) {
  // The query texts are at most 127 characters, each written in at most three.
  char value[3 * 128 + 1];
  std::string address = SearchProgramAddress(settings);
  if (page.queryKind == kDateQuery) {
    const std::string date(page.FormDate, strnlen(page.FormDate, sizeof page.FormDate));
    address += "?Action=Find&DateStr=";
    address += escape::EncodeQueryText(value, sizeof value, date.c_str());
  } else {
    address += "?Action=Search&SearchStr=";
    address += escape::EncodeQueryText(value, sizeof value, page.searchText.c_str());
  }
  char digits[kUnsignedDigits];
  address += "&MultiPage=";
  address.append(digits, FormatUnsigned(digits, number - 1));
  return address;
}

}  // namespace tmpl
