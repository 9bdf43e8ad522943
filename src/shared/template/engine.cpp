// Expansion of template lines. A line is read from a private copy and expanded into the line
// buffer; "%NAME%" tokens are replaced, conditions switch output off up to the next %ENDIF% or the
// end of the line, and everything that is not a known token is copied as it stands.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "shared/config/config.h"
#include "shared/console/ascii.h"
#include "shared/console/text.h"
#include "shared/template/catalogue.h"
#include "shared/template/output.h"
#include "shared/template/sources.h"
#include "shared/template/template.h"

namespace tmpl {
namespace {

char g_lineBuffer[kLineBufferSize];

// The name of the token that the "%" at `at` opens: 1 to 30 characters up to the next "%".
// Returns the name's length, 0 when the "%" opens no token.
std::size_t TokenNameLength(std::string_view input, std::size_t at) {
  std::string_view rest = input.substr(at + 1, kMaxNameLength + 1);
  std::size_t close = rest.find('%');
  return close != std::string_view::npos ? close : 0;
}

// True when `name` is `upper` without regard to ASCII case.
bool SameName(std::string_view name, const UpperName& upper) {
  std::string_view text = upper.View();
  if (name.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (console::ToUpperAscii(name[i]) != text[i]) return false;
  }
  return true;
}

// The first operator variable whose name `matches` accepts, or nullptr.
template <typename Matches>
const config::TemplateVar* FindTemplateVar(Matches matches) {
  for (const config::TemplateVar& var : BoundSettings().templateVars) {
    if (matches(var.name)) return &var;
  }
  return nullptr;
}

// One bit of 64 for a name of `length` characters that starts with `upperFirst`.
std::uint64_t NameBit(std::size_t length, char upperFirst) {
  return std::uint64_t{1} << ((length * 7 + static_cast<unsigned char>(upperFirst)) % 64);
}

// The expansion of one line into `out`. Every token is looked up among the operator variables
// first; their names' bits, gathered once per line, rule most tokens out without a comparison.
class LineExpansion {
 public:
  LineExpansion(const ExpansionRow& row, LineWriter& out) : row_(row), out_(out) {
    for (const config::TemplateVar& var : row.settings.templateVars) {
      // Longer names and the empty name match no token.
      if (!var.name.empty() && var.name.size() <= kMaxNameLength)
        operatorNames_ |= NameBit(var.name.size(), console::ToUpperAscii(var.name[0]));
    }
  }

  void Run(std::string_view input) {
    std::size_t at = 0;
    while (at < input.size()) {
      // The text up to the next "%" is copied in one piece.
      std::size_t percent = input.find('%', at);
      if (percent == std::string_view::npos) percent = input.size();
      if (!suppressed_) out_.AppendVerbatim(input.substr(at, percent - at));
      at = percent;
      if (at == input.size()) break;
      std::size_t length = TokenNameLength(input, at);
      if (length > 0 && ApplyToken(input.substr(at + 1, length))) {
        at += length + 2;
        continue;
      }
      // Not a token: the "%" is text, and its would-be name is scanned as text too.
      if (!suppressed_) out_.AppendChar('%');
      ++at;
    }
    out_.EndLine();
  }

 private:
  // Acts on a token; false when the name is not known, so the caller copies it as text.
  bool ApplyToken(std::string_view tokenName) {
    const UpperName name(tokenName);
    static constexpr UpperName kEndIf("ENDIF");
    if (name == kEndIf) {
      suppressed_ = false;
      return true;
    }
    if (const config::TemplateVar* var = FindOperatorVar(name)) {
      if (!suppressed_) out_.Append(var->value);
      return true;
    }
    const Builtin* builtin = FindBuiltin(name);
    if (builtin == nullptr) return false;
    if (builtin->holds != nullptr) {
      // Conditions are tested even while output is off, though only a failing one has an effect.
      if (!builtin->holds(row_)) suppressed_ = true;
    } else if (!suppressed_) {
      builtin->expand(row_, out_);
    }
    return true;
  }

  const config::TemplateVar* FindOperatorVar(const UpperName& name) const {
    std::string_view text = name.View();
    if ((operatorNames_ & NameBit(text.size(), text[0])) == 0) return nullptr;
    return FindTemplateVar([&name](std::string_view varName) { return SameName(varName, name); });
  }

  const ExpansionRow& row_;
  LineWriter& out_;
  std::uint64_t operatorNames_ = 0;
  bool suppressed_ = false;
};

// True when `text` shares bytes with the line buffer.
bool InLineBuffer(std::string_view text) {
  std::less<const char*> before;
  return before(text.data(), g_lineBuffer + kLineBufferSize) &&
         before(g_lineBuffer, text.data() + text.size());
}

}  // namespace

char* LineBuffer() { return g_lineBuffer; }

bool LookupTemplateVar(const char* name, bool suppressed, std::string& out) {
  const config::TemplateVar* var = FindTemplateVar(
      [name](std::string_view varName) { return console::EqualsNoCase(name, varName); });
  if (var != nullptr && !suppressed) out += var->value;
  return var != nullptr;
}

char* ExpandTemplateLine(std::uint16_t areaIndex, std::uint16_t fileIndex) {
  std::string_view line(g_lineBuffer, strnlen(g_lineBuffer, kLineBufferSize - 1));
  ExpandTemplateText(line, areaIndex, fileIndex);
  return g_lineBuffer;
}

std::string_view ExpandTemplateText(std::string_view line, std::uint16_t areaIndex,
                                    std::uint16_t fileIndex) {
  static char inputCopy[kLineBufferSize];
  line = line.substr(0, kLineBufferSize - 1);
  // The expansion is written into the line buffer: a line from there is read from a copy.
  if (InLineBuffer(line)) {
    std::memcpy(inputCopy, line.data(), line.size());
    line = std::string_view(inputCopy, line.size());
  }
  return ExpandTemplateTextInto(line, areaIndex, fileIndex, g_lineBuffer);
}

std::string_view ExpandTemplateTextInto(std::string_view line, std::uint16_t areaIndex,
                                        std::uint16_t fileIndex, char* buffer) {
  line = line.substr(0, kLineBufferSize - 1);
  // The character rules are settled once a line, not for every token in it.
  ExpansionRow row{BoundSettings(), AreaRow(areaIndex), FileRow(fileIndex), Page(),
                   BoundCharRules()};
  LineWriter out(buffer, kLineBufferSize, row.rules.utf8);
  LineExpansion(row, out).Run(line);
  return std::string_view(buffer, out.Length());
}

void WriteTemplateLine(const char* line, std::uint16_t areaIndex, std::uint16_t fileIndex,
                       platform::File& output) {
  std::string_view text(line, strnlen(line, kLineBufferSize - 1));
  std::string_view expanded = ExpandTemplateText(text, areaIndex, fileIndex);
  // The page writers go on after a failed write; the file keeps it for whoever finishes the page.
  if (!expanded.empty()) (void)output.Write(expanded.data(), expanded.size());
}

void WriteTemplateList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                       std::uint16_t fileIndex, platform::File& output) {
  for (const std::string& line : lines)
    WriteTemplateLine(line.c_str(), areaIndex, fileIndex, output);
}

}  // namespace tmpl
