// The sources' rows and settings, with the empty ones that stand in for what is missing.
#include "shared/template/sources.h"

#include "shared/config/config.h"

namespace tmpl {
namespace {

constexpr config::Settings MakeEmptySettings() {
  config::Settings settings{};
  for (int i = 0; i < 256; ++i) settings.CharMap[i] = static_cast<std::uint8_t>(i);
  return settings;
}

// Read-only stand-ins for what an engine was not given.
constexpr config::Settings kEmptySettings = MakeEmptySettings();
constexpr maxbase::AreaEntry kEmptyArea{};
constexpr maxbase::FileEntry kEmptyFile{};
constexpr archives::Contents kNoArchive{};

}  // namespace

const config::Settings& SettingsOf(const TemplateSources& sources) {
  return sources.settings != nullptr ? *sources.settings : kEmptySettings;
}

escape::CharRules PageCharRules(const config::Settings& settings) {
  return escape::CharRules{settings.CharMap.data(), settings.CHARALLOWHIBIT != 0,
                           config::UsesUtf8(settings)};
}

escape::CharRules CharRulesOf(const TemplateSources& sources) {
  return PageCharRules(SettingsOf(sources));
}

const maxbase::AreaEntry& AreaRow(const TemplateSources& sources, std::uint16_t index) {
  if (sources.areas == nullptr || index >= sources.areas->entries.size()) return kEmptyArea;
  return sources.areas->entries[index];
}

const maxbase::FileEntry& FileRow(const TemplateSources& sources, std::uint16_t index) {
  if (sources.files == nullptr || index >= sources.files->rows.size()) return kEmptyFile;
  return sources.files->rows[index];
}

const archives::Contents& ContentsOf(const TemplateSources& sources) {
  return sources.contents != nullptr ? *sources.contents : kNoArchive;
}

}  // namespace tmpl
