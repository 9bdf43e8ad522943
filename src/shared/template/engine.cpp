// Expansion of template lines. A line is read from a private copy and expanded into the line
// buffer; "%NAME%" tokens are replaced, conditions switch output off up to the next %ENDIF% or the
// end of the line, and everything that is not a known token is copied as it stands.
#include <cstring>
#include <string>
#include <string_view>

#include "shared/console/text.h"
#include "shared/template/catalogue.h"
#include "shared/template/output.h"
#include "shared/template/sources.h"
#include "shared/template/template.h"

namespace tmpl {
namespace {

constexpr std::size_t kMaxNameLength = 30;

char g_lineBuffer[kLineBufferSize];

// The name of the token that the "%" at `at` opens: 1 to 30 characters up to the next "%".
// Returns the name's length, 0 when the "%" opens no token.
std::size_t TokenNameLength(std::string_view input, std::size_t at) {
  std::string_view rest = input.substr(at + 1, kMaxNameLength + 1);
  std::size_t close = rest.find('%');
  return close != std::string_view::npos ? close : 0;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A token's name in upper case; names are matched without regard to ASCII case.
struct UpperName {
  char text[kMaxNameLength];
  std::size_t length;

  explicit UpperName(std::string_view name) : length(name.size()) {
    for (std::size_t i = 0; i < length; ++i) text[i] = UpperAscii(name[i]);
  }
  std::string_view View() const { return std::string_view(text, length); }
};

// True when `name` is `upper` without regard to ASCII case.
bool SameName(std::string_view name, const UpperName& upper) {
  if (name.size() != upper.length) return false;
  for (std::size_t i = 0; i < upper.length; ++i) {
    if (UpperAscii(name[i]) != upper.text[i]) return false;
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

// Acts on a token; false when the name is not known, so the caller copies it as text.
bool ApplyToken(std::string_view tokenName, const ExpansionRow& row, bool& suppressed,
                LineWriter& out) {
  const UpperName name(tokenName);
  if (name.View() == "ENDIF") {
    suppressed = false;
    return true;
  }
  auto named = [&name](std::string_view varName) { return SameName(varName, name); };
  if (const config::TemplateVar* var = FindTemplateVar(named)) {
    if (!suppressed) out.Append(var->value);
    return true;
  }
  const Builtin* builtin = FindBuiltin(name.View());
  if (builtin == nullptr) return false;
  if (builtin->holds != nullptr) {
    // Conditions are tested even while output is off, though only a failing one has an effect.
    if (!builtin->holds(row)) suppressed = true;
  } else if (!suppressed) {
    builtin->expand(row, out);
  }
  return true;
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
  static char inputCopy[kLineBufferSize];
  std::size_t inputLength = strnlen(g_lineBuffer, kLineBufferSize - 1);
  std::memcpy(inputCopy, g_lineBuffer, inputLength);
  const std::string_view input(inputCopy, inputLength);

  ExpansionRow row{BoundSettings(), AreaRow(areaIndex), FileRow(fileIndex), Page()};
  LineWriter out(g_lineBuffer, kLineBufferSize);
  bool suppressed = false;
  std::size_t at = 0;
  while (at < input.size()) {
    // The text up to the next "%" is copied in one piece.
    std::size_t percent = input.find('%', at);
    if (percent == std::string_view::npos) percent = input.size();
    if (!suppressed) out.AppendVerbatim(input.substr(at, percent - at));
    at = percent;
    if (at == input.size()) break;
    std::size_t length = TokenNameLength(input, at);
    if (length > 0 && ApplyToken(input.substr(at + 1, length), row, suppressed, out)) {
      at += length + 2;
      continue;
    }
    // Not a token: the "%" is text, and its would-be name is scanned as text too.
    if (!suppressed) out.AppendChar('%');
    ++at;
  }
  out.EndLine();
  return g_lineBuffer;
}

void WriteTemplateLine(const char* line, std::uint16_t areaIndex, std::uint16_t fileIndex,
                       platform::File& output) {
  std::size_t length = strnlen(line, kLineBufferSize - 1);
  std::memcpy(g_lineBuffer, line, length);
  g_lineBuffer[length] = '\0';
  const char* expanded = ExpandTemplateLine(areaIndex, fileIndex);
  std::size_t expandedLength = std::strlen(expanded);
  // A failed write to a page is not reported: the page writers go on with the next line.
  if (expandedLength > 0) (void)output.Write(expanded, expandedLength);
}

void WriteTemplateList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                       std::uint16_t fileIndex, platform::File& output) {
  for (const std::string& line : lines)
    WriteTemplateLine(line.c_str(), areaIndex, fileIndex, output);
}

}  // namespace tmpl
