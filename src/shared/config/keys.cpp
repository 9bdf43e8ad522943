// The single-valued keys: texts stored with their normalisation, boolean flags, and MAPDRIVE pairs.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/config/config.h"
#include "shared/config/config_line.h"
#include "shared/console/report.h"

namespace config {
namespace detail {
namespace {

// How a text value is normalised before it is stored.
enum class Form {
  kCopy,        // unchanged
  kDirectory,   // a local directory: ends with a backslash ("/" counts as one too)
  kLinkPrefix,  // a link prefix: ends with "/"
  kBaseName,    // a file name cut at its first "."
  kSpaces,      // a title: every "_" stands for a space
};

struct TextKey {
  const char* key;
  Form form;
  char* (*field)(Settings&);
  std::size_t capacity;
};

template <auto Member>
constexpr TextKey Text(const char* key, Form form) {
  return {key, form, [](Settings& s) -> char* { return s.*Member; },
          sizeof(std::declval<Settings&>().*Member)};
}

constexpr TextKey kTextKeys[] = {
    Text<&Settings::MAXPATH>("MAXPATH", Form::kCopy),
    Text<&Settings::AREADATFILE>("AREADATFILE", Form::kCopy),
    Text<&Settings::LISTPRIVBELOW>("LISTPRIVBELOW", Form::kCopy),
    Text<&Settings::HTMLPATH>("HTMLPATH", Form::kDirectory),
    Text<&Settings::HTMLFILE>("HTMLFILE", Form::kBaseName),
    Text<&Settings::HTMLEXTENSION>("HTMLEXTENSION", Form::kCopy),
    Text<&Settings::HTMLLINKPATH>("HTMLLINKPATH", Form::kLinkPrefix),
    Text<&Settings::FILELINKPATH>("FILELINKPATH", Form::kLinkPrefix),
    Text<&Settings::CGISRVRPATH>("CGISRVRPATH", Form::kCopy),
    Text<&Settings::BACKGROUNDIMAGE>("BACKGROUNDIMAGE", Form::kCopy),
    Text<&Settings::HTMLMAST>("HTMLMAST", Form::kCopy),
    Text<&Settings::HTMLTITLE>("HTMLTITLE", Form::kSpaces),
    Text<&Settings::HTMLHEADING>("HTMLHEADING", Form::kSpaces),
    Text<&Settings::RETURNLINKTITLE>("RETURNLINKTITLE", Form::kSpaces),
    Text<&Settings::RETURNLINKPATH>("RETURNLINKPATH", Form::kCopy),
    Text<&Settings::SEARCHINDEXFILE>("SEARCHINDEXFILE", Form::kCopy),
    Text<&Settings::FINDINDEXFILE>("FINDINDEXFILE", Form::kCopy),
    Text<&Settings::SITESFILE>("SITESFILE", Form::kCopy),
    Text<&Settings::FEEDFILE>("FEEDFILE", Form::kCopy),
    Text<&Settings::FEEDBASEURL>("FEEDBASEURL", Form::kLinkPrefix),
    Text<&Settings::NEWFILESPAGE>("NEWFILESPAGE", Form::kBaseName),
    Text<&Settings::CHARSET>("CHARSET", Form::kCopy),
};

struct FlagKey {
  const char* key;
  std::uint32_t Settings::*field;
};

constexpr FlagKey kFlagKeys[] = {
    {"INCLUDECDROM", &Settings::INCLUDECDROM},
    {"LISTKEYAREAS", &Settings::LISTKEYAREAS},
    {"SEARCHENABLE", &Settings::SEARCHENABLE},
    {"FINDENABLE", &Settings::FINDENABLE},
    {"SITESENABLE", &Settings::SITESENABLE},
    {"SITESLOCALSUPPORT", &Settings::SITESLOCALSUPPORT},
    {"CHARALLOWHIBIT", &Settings::CHARALLOWHIBIT},
    {"FEEDENABLE", &Settings::FEEDENABLE},
    {"OPENSEARCH", &Settings::OPENSEARCH},
    {"CONTENTSENABLE", &Settings::CONTENTSENABLE},
    {"SEARCHSUGGEST", &Settings::SEARCHSUGGEST},
    {"STATICSEARCH", &Settings::STATICSEARCH},
};

// A count of the site's own additions, a whole number between two bounds.
template <typename Count>
struct CountKey {
  const char* key;
  Count Settings::*field;
  std::uint32_t least;
  std::uint32_t most;
};

constexpr CountKey<std::uint16_t> kCountKeys[] = {
    {"FEEDDAYS", &Settings::FEEDDAYS, 0, kLargestFeedDays},
    {"FEEDMAX", &Settings::FEEDMAX, 1, kLargestFeedMax},
    {"CONTENTSSECONDS", &Settings::CONTENTSSECONDS, 1, kLongestContentsSeconds},
    {"CONTENTSOTHERSECONDS", &Settings::CONTENTSOTHERSECONDS, 1, kLongestContentsSeconds},
    {"CONTENTSREADERS", &Settings::CONTENTSREADERS, 1, kMostContentsReaders},
    {"GENERATORTHREADS", &Settings::GENERATORTHREADS, 0, kMostGeneratorThreads},
};

constexpr CountKey<std::uint32_t> kWideCountKeys[] = {
    {"SEARCHWORKLIMIT", &Settings::SEARCHWORKLIMIT, kLeastSearchWorkLimit,
     kLargestSearchWorkLimit},
};

// Makes sure a stored text ends with one of the accepted end characters, appending `append` when it
// does not. When the text already fills its field, its last character gives way to the appended
// one, so that the field still ends as its users expect.
void EnsureTrailing(char* field, std::size_t capacity, std::string_view accepted, char append) {
  std::size_t length = std::char_traits<char>::length(field);
  if (length == 0 || accepted.find(field[length - 1]) != std::string_view::npos) return;
  if (length == capacity - 1) --length;
  field[length] = append;
  field[length + 1] = '\0';
}

void StoreText(const TextKey& key, std::string_view value, Settings& settings) {
  char* field = key.field(settings);
  CopyCut(field, key.capacity, value);
  switch (key.form) {
    case Form::kCopy:
      break;
    case Form::kDirectory:
      EnsureTrailing(field, key.capacity, "\\/", '\\');
      break;
    case Form::kLinkPrefix:
      EnsureTrailing(field, key.capacity, "/", '/');
      break;
    case Form::kBaseName:
      for (char* c = field; *c != '\0'; ++c) {
        if (*c == '.') {
          *c = '\0';
          break;
        }
      }
      break;
    case Form::kSpaces:
      for (char* c = field; *c != '\0'; ++c) {
        if (*c == '_') *c = ' ';
      }
      break;
  }
}

// MAPDRIVE local-prefix link-path: a line without the link path, or beyond the 64th pair, is
// ignored.
void StoreDriveMap(const ConfigLine& line, Settings& settings) {
  if (line.second.empty()) return;
  if (settings.driveMapCount < 0 || settings.driveMapCount >= kDriveMapCapacity) return;
  DriveMap& map = settings.MAPDRIVE[settings.driveMapCount];
  CopyCut(map.localPrefix, sizeof map.localPrefix, line.value);
  CopyCut(map.linkPath, sizeof map.linkPath, line.second);
  ++settings.driveMapCount;
}

// MAXAREAFILES n: a whole number from 2000 to 65535. A number outside is taken as the nearest
// bound: a larger one publishes every file all the same, a smaller one what a run without the
// key publishes. Anything else keeps the value there was. Both are reported for the diagnostic
// stream, since a limit other than the one written would leave files out without a word.
// The whole number `value` spells (an empty one is 0), or nothing when it holds anything but
// digits; numbers above `most` come back as most + 1, so that no number of digits overflows.
std::optional<std::uint32_t> ReadWholeNumber(std::string_view value, std::uint32_t most) {
  std::uint64_t number = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > most) number = std::uint64_t{most} + 1;
  }
  return static_cast<std::uint32_t>(number);
}

void StoreMaxAreaFiles(std::string_view value, Settings& settings, console::Report& report) {
  const std::string written = "MAXAREAFILES=" + std::string(value);
  std::optional<std::uint32_t> number = ReadWholeNumber(value, kLargestMaxAreaFiles);
  if (!number) {
    report.AddDiagnostic(written + " is not a whole number; the limit stays " +
                         std::to_string(settings.MAXAREAFILES));
    return;
  }
  const std::string least = std::to_string(kDefaultMaxAreaFiles);
  const std::string most = std::to_string(kLargestMaxAreaFiles);
  if (*number < kDefaultMaxAreaFiles) {
    number = kDefaultMaxAreaFiles;
    report.AddDiagnostic(written + " is below " + least + "; " + least + " is used");
  } else if (*number > kLargestMaxAreaFiles) {
    number = kLargestMaxAreaFiles;
    report.AddDiagnostic(written + " is above " + most + ", the most FILES.IDX can number; " +
                         most + " is used");
  }
  settings.MAXAREAFILES = static_cast<std::uint16_t>(*number);
}

// A count: a number outside its bounds is taken as the nearest bound, anything but a whole number
// keeps the value there was. Either is reported for the diagnostic stream, since the run would
// otherwise do something else than the line says without a word.
template <typename Count>
void StoreCount(const CountKey<Count>& key, std::string_view value, Settings& settings,
                console::Report& report) {
  const std::string written = std::string(key.key) + "=" + std::string(value);
  std::optional<std::uint32_t> number = ReadWholeNumber(value, key.most);
  if (!number) {
    report.AddDiagnostic(written + " is not a whole number; it stays " +
                         std::to_string(settings.*key.field));
    return;
  }
  if (*number < key.least || *number > key.most) {
    number = *number < key.least ? key.least : key.most;
    report.AddDiagnostic(written + " is out of " + std::to_string(key.least) + " to " +
                         std::to_string(key.most) + "; " + std::to_string(*number) + " is used");
  }
  settings.*key.field = static_cast<Count>(*number);
}

template <typename Count, std::size_t N>
bool ApplyCountKey(const CountKey<Count> (&keys)[N], const ConfigLine& line, Settings& settings,
                   console::Report& report) {
  for (const CountKey<Count>& key : keys) {
    if (platform::EqualsNoCase(line.key, key.key)) {
      StoreCount(key, line.value, settings, report);
      return true;
    }
  }
  return false;
}

}  // namespace

bool ApplySingleKey(const ConfigLine& line, Settings& settings, console::Report& report) {
  for (const TextKey& key : kTextKeys) {
    if (platform::EqualsNoCase(line.key, key.key)) {
      StoreText(key, line.value, settings);
      return true;
    }
  }
  for (const FlagKey& key : kFlagKeys) {
    if (platform::EqualsNoCase(line.key, key.key)) {
      settings.*key.field = IsOn(line.value) ? 1 : 0;
      return true;
    }
  }
  if (platform::EqualsNoCase(line.key, "MAPDRIVE")) {
    StoreDriveMap(line, settings);
    return true;
  }
  if (platform::EqualsNoCase(line.key, "MAXAREAFILES")) {
    StoreMaxAreaFiles(line.value, settings, report);
    return true;
  }
  return ApplyCountKey(kCountKeys, line, settings, report) ||
         ApplyCountKey(kWideCountKeys, line, settings, report);
}

}  // namespace detail

bool IsOn(std::string_view value) {
  return platform::EqualsNoCase(value, "YES") || platform::EqualsNoCase(value, "ON");
}

bool UsesUtf8(const Settings& settings) {
  const std::string_view charset(settings.CHARSET,
                                 strnlen(settings.CHARSET, sizeof settings.CHARSET));
  return platform::EqualsNoCase(charset, "UTF-8") || platform::EqualsNoCase(charset, "UTF8");
}

}  // namespace config
