// The values the engine reads, as bound by BindTemplateSources. Rows that do not exist (an index
// past the end of a table, or no table bound) read as empty rows, so that every variable still
// expands to something well-formed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "archive/contents.h"
#include "shared/config/settings.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace tmpl {

// The bound Settings, or built-in empty ones (identity CharMap) when none are bound.
const config::Settings& BoundSettings();
// How the HTML encoder reads the BBS's bytes under the bound Settings (CharMap, CHARALLOWHIBIT).
escape::CharRules BoundCharRules();
// The AreaTable row `index`, or an empty row.
const maxbase::AreaEntry& AreaRow(std::uint16_t index);
// The FileTable row `index`, or an empty row.
const maxbase::FileEntry& FileRow(std::uint16_t index);
// The archive a contents page shows, or an empty one.
const archives::Contents& BoundContents();
// Its listed member `index`, or an empty member.
const archives::Member& MemberRow(std::uint32_t index);

// A fixed-size text field (of the Settings) up to its NUL, never read past the end of the field.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  return std::string_view(field, strnlen(field, N));
}

}  // namespace tmpl
