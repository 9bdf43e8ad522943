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

// The read-only stand-in for Settings an engine was not given.
constexpr config::Settings kEmptySettings = MakeEmptySettings();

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

const maxbase::AreaEntry& AreaRow(const TemplateEngine& engine, std::uint16_t index) {
  const maxbase::AreaTable* areas = engine.sources.areas;
  if (areas == nullptr || index >= areas->entries.size()) return engine.noArea;
  return areas->entries[index];
}

const maxbase::FileEntry& FileRow(const TemplateEngine& engine, std::uint16_t index) {
  const maxbase::FileTable* files = engine.sources.files;
  if (files == nullptr || index >= files->rows.size()) return engine.noFile;
  return files->rows[index];
}

const archives::Contents& ContentsOf(const TemplateEngine& engine) {
  return engine.sources.contents != nullptr ? *engine.sources.contents : engine.noArchive;
}

const archives::Member& MemberRow(const TemplateEngine& engine) {
  const std::vector<archives::Member>& members = ContentsOf(engine).members;
  const std::uint32_t index = engine.page.memberIndex;
  return index < members.size() ? members[index] : engine.noMember;
}

}  // namespace tmpl
