// The reader's loop: defaults, the [LISTORA] section, comments, INCLUDE, and the hand-over of each
// key line to its handler (keys.cpp for single values, lists.cpp for lists and the character map).
#include "shared/config/config.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shared/config/config_line.h"
#include "shared/console/console.h"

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

// The files being read at this moment, outermost first, as their names were given.
using IncludeChain = std::vector<std::string>;

bool ReadConfigFile(const char* fileName, Settings& settings, IncludeChain& chain);

// INCLUDE name: read another file into the same record, unless it is already being read (by the
// name as given, in any letter case) or the nesting is already as deep as allowed. False after
// the message when the line must end this file's reading with failure.
bool IncludeFile(std::string_view name, Settings& settings, IncludeChain& chain) {
  bool recursive = chain.size() >= static_cast<std::size_t>(kMaxIncludeDepth);
  for (const std::string& open : chain) {
    if (platform::EqualsNoCase(open, name)) recursive = true;
  }
  if (recursive) {
    console::ConsolePrint(console::kStandardOutput, "\nERROR: Recursive INCLUDE avoided!\n");
    return false;
  }
  std::string fileName(name);
  if (!ReadConfigFile(fileName.c_str(), settings, chain)) {
    console::ConsolePrint(console::kStandardOutput, "\nERROR: Failed to load INCLUDE file %s!\n",
                          fileName.c_str());
    return false;
  }
  return true;
}

bool ReadConfigFile(const char* fileName, Settings& settings, IncludeChain& chain) {
  // Each nesting level has its own reader; on the heap, so that deep nesting stays off the stack.
  std::unique_ptr<platform::LineReader> reader(
      new (std::nothrow) platform::LineReader(platform::OpenForRead(fileName)));
  if (reader == nullptr || !reader->IsOpen()) return false;

  char raw[kConfigLineLength + 1];
  bool inSection = false;
  while (!inSection && reader->ReadLine(raw, sizeof raw)) {
    inSection = platform::EqualsNoCase(detail::SplitLine(raw).key, "[LISTORA]");
  }
  if (!inSection) return false;

  chain.emplace_back(fileName);
  settings.filesRead.emplace_back(fileName);
  bool result = true;
  while (reader->ReadLine(raw, sizeof raw)) {
    ConfigLine line = detail::SplitLine(raw);
    if (line.key.empty() || line.key.front() == ';') continue;  // comment or blank line
    if (line.key.front() == '[') break;                         // the next section ends ours
    if (line.value.empty()) continue;                           // a key without a value
    if (platform::EqualsNoCase(line.key, "INCLUDE")) {
      if (!IncludeFile(line.value, settings, chain)) {
        result = false;
        break;
      }
      continue;
    }
    if (!detail::ApplySingleKey(line, settings)) {
      (void)detail::ApplyListKey(line, settings);  // any other key is ignored
    }
  }
  chain.pop_back();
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
  for (int i = 0; i < 256; ++i) {
    settings.CharMap[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
}

bool ReadConfig(const char* fileName, Settings& settings) {
  if (fileName == nullptr || *fileName == '\0') return false;
  try {
    IncludeChain chain;
    chain.reserve(kMaxIncludeDepth);
    return ReadConfigFile(fileName, settings, chain);
  } catch (const std::bad_alloc&) {
    return false;  // no memory for the file names of the include chain
  }
}

}  // namespace config
