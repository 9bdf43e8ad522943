// The built-in names of the template language: variables, which insert text, and conditions,
// which switch output off for the rest of the line. Each is looked up by name (ASCII case
// ignored) and then evaluated against the row being written.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/ascii.h"
#include "shared/config/settings.h"
#include "shared/escape/escape.h"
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
  escape::CharRules rules;  // how names and descriptions are written on this page
};

// Longest name of a token.
inline constexpr std::size_t kMaxNameLength = 30;

// A token's name with its ASCII letters in upper case, as the name table holds the names.
class UpperName {
 public:
  // `name` has at most kMaxNameLength characters.
  explicit UpperName(std::string_view name) : length_(name.size()) {
    for (std::size_t i = 0; i < length_; ++i) text_[i] = platform::ToUpperAscii(name[i]);
  }

  std::string_view View() const { return std::string_view(text_.data(), length_); }

 private:
  std::array<char, kMaxNameLength> text_;
  std::size_t length_;
};

// Exactly one of `holds` (a condition) and `expand` (a variable) is set.
struct Builtin {
  std::string_view name;  // upper case
  bool (*holds)(const ExpansionRow& row);
  void (*expand)(const ExpansionRow& row, LineWriter& out);
};

// The built-in variable or condition called `name`, or nullptr.
const Builtin* FindBuiltin(const UpperName& name);

// The multi-line and linked expansions (forms.cpp, describe.cpp).
void AppendFileMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendFindMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendSearchForm(const ExpansionRow& row, LineWriter& out);
void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out);

}  // namespace tmpl
