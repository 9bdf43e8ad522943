// The built-in names of the template language: variables, which insert text, and conditions,
// which switch output off for the rest of the line. Each is looked up by name (ASCII case
// ignored) and then evaluated against the row being written.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "archive/contents.h"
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
  const archives::Contents& contents;  // the archive of a contents page, or an empty one
  const archives::Member& member;      // the member of a contents page's item line, or an empty one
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
// The same among the names of archive contents (contents.cpp), which FindBuiltin looks at last.
const Builtin* FindContentsBuiltin(const UpperName& name);

// Appends a size as people read it ("980 B", "12 KB", "4.1 MB"; see FILESIZETEXT).
void AppendReadableSize(LineWriter& out, std::uint64_t size);
// Appends a date as "2002-04-15" and a time of day as "13:45:10", as a listing shows a file's.
void AppendDate(LineWriter& out, unsigned year, unsigned month, unsigned day);
void AppendTimeOfDay(LineWriter& out, unsigned hours, unsigned minutes, unsigned seconds);

// The multi-line and linked expansions (forms.cpp, describe.cpp).
void AppendFileMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendFindMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendSearchForm(const ExpansionRow& row, LineWriter& out);
// The search text and FormDate as the search form's VALUE attributes hold them, for templates
// that write their own forms.
void AppendSearchTextValue(const ExpansionRow& row, LineWriter& out);
void AppendSearchDateValue(const ExpansionRow& row, LineWriter& out);
// For those forms' date buttons: " CHECKED" on the button of the date a new-files request chose
// (on any other page, Last month's, as the generator's forms offer it), and the date the visitor
// typed when the request chose one.
void AppendCheckedWeek(const ExpansionRow& row, LineWriter& out);
void AppendCheckedMonth(const ExpansionRow& row, LineWriter& out);
void AppendCheckedDate(const ExpansionRow& row, LineWriter& out);
void AppendTypedDateValue(const ExpansionRow& row, LineWriter& out);
void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out);
// FILEDESC's pieces with the spans the page's markDescription finds in <MARK>; FILEDESC's text
// while nothing marks.
void AppendMarkedDescription(const ExpansionRow& row, LineWriter& out);
// The name with the spans the page's markName finds in <MARK>, padded with spaces to `columns`
// characters; only its first 70 bytes are written (a file name holds 12).
void AppendMarkedName(const ExpansionRow& row, std::string_view name, std::size_t columns,
                      LineWriter& out);
// The links between result pages: Previous, the first page, the pages beside the current one,
// the last one where it is known, and Next; nothing on a page of its own or past the end.
void AppendFindPageLinks(const ExpansionRow& row, LineWriter& out);
bool ShowsFindPageLinks(const PageContext& page);

}  // namespace tmpl
