// The built-in names of the template language: variables, which insert text, and conditions,
// which switch output off for the rest of the line. Each is looked up by name (ASCII case
// ignored) and then evaluated against the row being written.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "shared/config/settings.h"
#include "shared/console/ascii.h"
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

// A name with its ASCII letters in upper case, NUL-padded to 32 bytes, so that the name of every
// token is hashed and compared as four 8-byte words rather than character by character.
class UpperName {
 public:
  using Words = std::array<std::uint64_t, 4>;

  constexpr UpperName() = default;
  // `name` has at most kMaxNameLength characters and no NUL.
  constexpr explicit UpperName(std::string_view name) : length_(name.size()) {
    if (std::is_constant_evaluated()) {
      for (std::size_t i = 0; i < length_; ++i) text_[i] = console::ToUpperAscii(name[i]);
    } else {
      std::memcpy(text_.data(), name.data(), length_);
      UpperWords();
    }
  }

  constexpr Words AsWords() const { return std::bit_cast<Words>(text_); }
  std::string_view View() const { return std::string_view(text_.data(), length_); }

  friend constexpr bool operator==(const UpperName& a, const UpperName& b) {
    Words x = a.AsWords(), y = b.AsWords();
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
  }

 private:
  // ToUpperAscii on eight bytes at a time. Of each byte's low seven bits, sums with 31 and with 5
  // cannot carry into the next byte; their high bits tell whether the byte is 'a' or more and
  // whether it is above 'z'. Bytes above 127 are no letters.
  void UpperWords() {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = kOnes * 0x80;
    for (std::size_t at = 0; at < text_.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, text_.data() + at, 8);
      std::uint64_t low = word & ~kHighBits;
      std::uint64_t fromA = low + kOnes * (0x80 - 'a');
      std::uint64_t pastZ = low + kOnes * (0x80 - 'z' - 1);
      std::uint64_t lower = fromA & ~pastZ & ~word & kHighBits;
      word ^= lower >> 2;  // bit 7 of each lower-case letter becomes its bit 5, the case bit
      std::memcpy(text_.data() + at, &word, 8);
    }
  }

  std::array<char, 32> text_{};
  std::size_t length_ = 0;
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

// The multi-line and linked expansions (forms.cpp, describe.cpp).
void AppendFileMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendFindMultiPageLink(const ExpansionRow& row, LineWriter& out);
void AppendSearchForm(const ExpansionRow& row, LineWriter& out);
void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out);

}  // namespace tmpl
