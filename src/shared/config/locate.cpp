// The configuration file's name from the environment, the pointer file or the default.
#include "shared/config/locate.h"

#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "shared/config/config.h"
#include "shared/console/text.h"

namespace config {
namespace {

constexpr int kPointerLineLength = 255;

// The same separators as in SplitLine, so "LISTORA_INI=name" and "LISTORA_INI name" read alike.
bool IsPointerDelimiter(char c) {
  return c == ' ' || c == '\t' || c == '=' || c == '\r' || c == '\n';
}

// Splits off the next token of the line; empty when none is left.
std::string NextToken(const char*& p) {
  while (*p != '\0' && IsPointerDelimiter(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !IsPointerDelimiter(*p)) ++p;
  return std::string(start, p);
}

}  // namespace

std::string CutToConfigName(std::string name) {
  if (name.size() > kConfigNameLength) name.resize(kConfigNameLength);
  return name;
}

std::optional<std::string> ReadPointerFile(platform::FolderNames& names,
                                           const std::string& programPath,
                                           const char* programName) {
  std::string path = programPath.substr(0, kConfigNameLength);
  std::optional<std::size_t> at = console::FindNoCase(path, programName);
  if (!at) return std::nullopt;
  path.resize(*at);
  path += kPointerFileName;

  platform::LineReader reader(platform::OpenForRead(names, path));
  if (!reader.IsOpen()) return std::nullopt;
  std::optional<std::string> candidate;
  char line[kPointerLineLength + 1];
  while (reader.ReadLine(line, sizeof line)) {
    const char* p = line;
    std::string key = NextToken(p);
    if (key.empty() || key[0] == ';') continue;
    if (key[0] == '[') break;
    if (!platform::EqualsNoCase(key, "LISTORA_INI")) continue;
    std::string value = NextToken(p);
    if (!value.empty()) candidate = CutToConfigName(value);
  }
  return candidate;
}

std::optional<ConfigName> LocateConfig(platform::FolderNames& names, const char* argv0,
                                       const char* programName, const char* defaultName,
                                       const std::function<bool(const ConfigName&)>& accept) {
  if (const char* environment = platform::GetEnvironment("LISTORA_INI")) {
    ConfigName found{kFromEnvironment, environment};
    if (accept(found)) return found;
  }
  if (std::optional<std::string> pointed =
          ReadPointerFile(names, platform::ProgramPath(argv0), programName)) {
    ConfigName found{kFromPointerFile, std::move(*pointed)};
    if (accept(found)) return found;
  }
  ConfigName found{kFromDefault, defaultName};
  if (accept(found)) return found;
  return std::nullopt;
}

bool ReadLocatedConfig(platform::FolderNames& names, const char* argv0, const char* programName,
                       const char* defaultName, Settings& settings, console::Report& report) {
  return LocateConfig(names, argv0, programName, defaultName,
                      [&](const ConfigName& candidate) {
                        LoadDefaults(settings);
                        return ReadConfig(names, candidate.name.c_str(), settings, report);
                      })
      .has_value();
}

}  // namespace config
