// Per-process state of the engine: the bound sources and the one PageContext.
#include "shared/template/sources.h"

#include "shared/config/config.h"
#include "shared/template/template.h"

namespace tmpl {
namespace {

TemplateSources g_sources;
PageContext g_page;

const config::Settings& EmptySettings() {
  static const config::Settings settings = [] {
    config::Settings s{};
    for (int i = 0; i < 256; ++i) s.CharMap[i] = static_cast<std::uint8_t>(i);
    return s;
  }();
  return settings;
}

}  // namespace

void BindTemplateSources(const TemplateSources& sources) { g_sources = sources; }

PageContext& Page() { return g_page; }

void ClearPageVariables() {
  g_page = PageContext{};
  g_page.now = platform::CurrentDateTime();
}

const config::Settings& BoundSettings() {
  return g_sources.settings != nullptr ? *g_sources.settings : EmptySettings();
}

escape::CharRules BoundCharRules() {
  const config::Settings& settings = BoundSettings();
  return escape::CharRules{settings.CharMap.data(), settings.CHARALLOWHIBIT != 0,
                           config::UsesUtf8(settings)};
}

const maxbase::AreaEntry& AreaRow(std::uint16_t index) {
  static const maxbase::AreaEntry kEmptyArea;
  if (g_sources.areas == nullptr || index >= g_sources.areas->entries.size()) return kEmptyArea;
  return g_sources.areas->entries[index];
}

const maxbase::FileEntry& FileRow(std::uint16_t index) {
  static const maxbase::FileEntry kEmptyFile;
  if (g_sources.files == nullptr || index >= g_sources.files->rows.size()) return kEmptyFile;
  return g_sources.files->rows[index];
}

const archives::Contents& BoundContents() {
  static const archives::Contents kNoArchive;
  return g_sources.contents != nullptr ? *g_sources.contents : kNoArchive;
}

const archives::Member& MemberRow(std::uint32_t index) {
  static const archives::Member kEmptyMember;
  const archives::Contents& contents = BoundContents();
  return index < contents.members.size() ? contents.members[index] : kEmptyMember;
}

}  // namespace tmpl
