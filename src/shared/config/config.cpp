// The reader's loop: defaults, the [LISTORA] section, comments, INCLUDE, and the hand-over of each
// key line to its handler (keys.cpp for single values, lists.cpp for lists and the character map).
#include "shared/config/config.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/config/config_line.h"

namespace config {
namespace detail {

void CopyCut(char* field, std::size_t capacity, std::string_view value) {
  std::size_t length = value.size() < capacity - 1 ? value.size() : capacity - 1;
  value.copy(field, length);
  field[length] = '\0';
}

ConfigLine SplitLine(const char* raw) {
  auto isSeparator = [](char c) {
    return c == ' ' || c == '\t' || c == '=' || c == '\r' || c == '\n';
  };
  ConfigLine line;
  line.raw = raw;
  std::string_view* tokens[] = {&line.key, &line.value, &line.second};
  const char* p = raw;
  for (std::string_view* token : tokens) {
    while (*p != '\0' && isSeparator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !isSeparator(*p)) ++p;
    *token = std::string_view(start, static_cast<std::size_t>(p - start));
  }
  return line;
}

}  // namespace detail

namespace {

using detail::ConfigLine;

// The files being read at this moment, outermost first, as their names were given, and where
// the reading goes.
struct Reading {
  platform::FolderNames& names;
  Settings& settings;
  console::Report& report;
  std::vector<std::string> chain;
};

bool ReadConfigFile(const char* fileName, Reading& reading, platform::PathFailure& openFailure);

// INCLUDE name: read another file into the same record, unless it is already being read (by the
// name as given, in any letter case) or the nesting is already as deep as allowed. False after
// the message when the line must end this file's reading with failure.
bool IncludeFile(std::string_view name, Reading& reading) {
  bool recursive = reading.chain.size() >= static_cast<std::size_t>(kMaxIncludeDepth);
  for (const std::string& open : reading.chain) {
    if (platform::EqualsNoCase(open, name)) recursive = true;
  }
  if (recursive) {
    reading.report.AddMessage("\nERROR: Recursive INCLUDE avoided!\n");
    return false;
  }
  std::string fileName(name);
  platform::PathFailure openFailure;
  if (!ReadConfigFile(fileName.c_str(), reading, openFailure)) {
    reading.report.AddMessage("\nERROR: Failed to load INCLUDE file " + fileName + "!\n",
                              std::move(openFailure));
    return false;
  }
  return true;
}

// Reads one file of the chain; false when it fails. `openFailure` says why the file itself could
// not be opened.
bool ReadConfigFile(const char* fileName, Reading& reading, platform::PathFailure& openFailure) {
  // Each nesting level has its own reader; on the heap, so that deep nesting stays off the stack.
  platform::File file = platform::OpenForRead(reading.names, fileName);
  if (!file.IsOpen()) {
    openFailure = file.Failure();
    return false;
  }
  std::unique_ptr<platform::LineReader> reader(new (std::nothrow)
                                                   platform::LineReader(std::move(file)));
  if (reader == nullptr) return false;

  char raw[kConfigLineLength + 1];
  bool inSection = false;
  while (!inSection && reader->ReadLine(raw, sizeof raw)) {
    inSection = platform::EqualsNoCase(detail::SplitLine(raw).key, "[LISTORA]");
  }
  if (!inSection) return false;

  Settings& settings = reading.settings;
  reading.chain.emplace_back(fileName);
  settings.filesRead.emplace_back(fileName);
  bool result = true;
  while (reader->ReadLine(raw, sizeof raw)) {
    ConfigLine line = detail::SplitLine(raw);
    if (line.key.empty() || line.key.front() == ';') continue;  // comment or blank line
    if (line.key.front() == '[') break;                         // the next section ends ours
    if (line.value.empty()) continue;                           // a key without a value
    if (platform::EqualsNoCase(line.key, "INCLUDE")) {
      if (!IncludeFile(line.value, reading)) {
        result = false;
        break;
      }
      continue;
    }
    if (!detail::ApplySingleKey(line, settings, reading.report)) {
      (void)detail::ApplyListKey(line, settings);  // any other key is ignored
    }
  }
  reading.chain.pop_back();
  return result;
}

}  // namespace

void LoadDefaults(Settings& settings) {
  settings = Settings{};
  detail::CopyCut(settings.AREADATFILE, sizeof settings.AREADATFILE, "Farea.Dat");
  detail::CopyCut(settings.LISTPRIVBELOW, sizeof settings.LISTPRIVBELOW, "Extra");
  detail::CopyCut(settings.HTMLFILE, sizeof settings.HTMLFILE, "Index");
  detail::CopyCut(settings.HTMLEXTENSION, sizeof settings.HTMLEXTENSION, "Html");
  detail::CopyCut(settings.HTMLTITLE, sizeof settings.HTMLTITLE, "BBS File Listing");
  detail::CopyCut(settings.HTMLHEADING, sizeof settings.HTMLHEADING, "BBS File Areas");
  detail::CopyCut(settings.RETURNLINKTITLE, sizeof settings.RETURNLINKTITLE, "Home Page");
  detail::CopyCut(settings.RETURNLINKPATH, sizeof settings.RETURNLINKPATH, "Index.Html");
  detail::CopyCut(settings.SEARCHINDEXFILE, sizeof settings.SEARCHINDEXFILE, "lrasrch.idx");
  detail::CopyCut(settings.FINDINDEXFILE, sizeof settings.FINDINDEXFILE, "lrafind.idx");
  settings.SITESENABLE = 1;
  settings.MAXAREAFILES = kDefaultMaxAreaFiles;
  detail::CopyCut(settings.FEEDFILE, sizeof settings.FEEDFILE, "new.xml");
  settings.FEEDDAYS = kDefaultFeedDays;
  settings.FEEDMAX = kDefaultFeedMax;
  settings.CONTENTSSECONDS = kDefaultContentsSeconds;
  settings.CONTENTSOTHERSECONDS = kDefaultContentsOtherSeconds;
  settings.CONTENTSREADERS = kDefaultContentsReaders;
  settings.SEARCHWORKLIMIT = kDefaultSearchWorkLimit;
  settings.GENERATORTHREADS = 0;
  for (int i = 0; i < 256; ++i) {
    settings.CharMap[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
}

bool ReadConfig(platform::FolderNames& names, const char* fileName, Settings& settings,
                console::Report& report) {
  if (fileName == nullptr || *fileName == '\0') return false;
  try {
    Reading reading{names, settings, report, {}};
    reading.chain.reserve(kMaxIncludeDepth);
    return ReadConfigFile(fileName, reading, report.failure);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the file names of the include chain
  }
}

}  // namespace config
