// The built-in names of the template language: variables, which insert text, and conditions,
// which switch output off for the rest of the line. Each is looked up by its upper-case name
// and then evaluated against the row being written.
#pragma once

#include <cstdint>
#include <string_view>

#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/output.h"
#include "shared/template/template.h"

namespace tmpl {

// Everything a built-in name may read while one line is expanded.
struct ExpansionRow {
  const config::Settings& settings;
  const maxbase::AreaEntry& area;
  const maxbase::FileEntry& file;
  const PageContext& page;
};

// Exactly one of `holds` (a condition) and `expand` (a variable) is set.
struct Builtin {
  std::string_view name;  // upper case
  bool (*holds)(const ExpansionRow& row);
  void (*expand)(const ExpansionRow& row, LineWriter& out);
};

// The built-in variable or condition called `upperName` (the name in upper case), or nullptr.
const Builtin* FindBuiltin(std::string_view upperName);

// The multi-line and linked expansions (forms.cpp, describe.cpp).
void AppendFileMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendFindMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendSearchForm(const ExpansionRow& row, LineWriter& out);
void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out);

}  // namespace tmpl
