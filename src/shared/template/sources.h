// Inside the template engine: the values it reads through its TemplateSources. Rows that do not
// exist (an index past the end of a table, or no table) read as empty rows, so that every
// variable still expands to something well-formed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "archive/contents.h"
#include "shared/config/settings.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/template.h"

namespace tmpl {

// The Settings, or built-in empty ones (identity CharMap) when none are given.
const config::Settings& SettingsOf(const TemplateSources& sources);
// How the HTML encoder reads the BBS's bytes under those Settings (CharMap, CHARALLOWHIBIT).
escape::CharRules CharRulesOf(const TemplateSources& sources);
// The AreaTable row `index` of the engine's sources, or its empty row.
const maxbase::AreaEntry& AreaRow(const TemplateEngine& engine, std::uint16_t index);
// The FileTable row `index` of the engine's sources, or its empty row.
const maxbase::FileEntry& FileRow(const TemplateEngine& engine, std::uint16_t index);
// The archive a contents page shows, or the engine's empty one.
const archives::Contents& ContentsOf(const TemplateEngine& engine);
// The archive member an item line of a contents page shows, or the engine's empty one past the
// listed members.
const archives::Member& MemberRow(const TemplateEngine& engine);

// A fixed-size text field (of the Settings) up to its NUL, never read past the end of the field.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

// The expansions that write into a buffer of `bufferSize` bytes of the caller's in place of
// the line buffer, so that a page can collect its lines without copying them; `line` does not
// overlap `buffer`. The buffer has at least kLineBufferSize bytes, more for a page whose lines
// may hold a longer text. For the page output only.
std::string_view ExpandTemplateLineInto(TemplateEngine& engine, std::string_view line,
                                        std::uint16_t areaIndex, std::uint16_t fileIndex,
                                        char* buffer, std::size_t bufferSize);
std::string_view ExpandPreparedInto(TemplateEngine& engine, const PreparedLine& line,
                                    std::uint16_t areaIndex, std::uint16_t fileIndex,
                                    char* buffer, std::size_t bufferSize);

}  // namespace tmpl
