// Expansion of template lines. A line is read from a private copy and expanded into the line
// buffer; "%NAME%" tokens are replaced, conditions switch output off up to the next %ENDIF% or the
// end of the line, and everything that is not a known token is copied as it stands.
#include <cstring>
#include <string>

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
std::size_t TokenNameLength(const char* input, std::size_t at) {
  const char* name = input + at + 1;
  std::size_t span = strnlen(name, kMaxNameLength + 1);
  const void* close = std::memchr(name, '%', span);
  if (close == nullptr) return 0;
  return static_cast<std::size_t>(static_cast<const char*>(close) - name);
}

// Acts on a token; false when the name is not known, so the caller copies it as text.
bool ApplyToken(const char* name, const ExpansionRow& row, bool& suppressed, LineWriter& out) {
  if (console::EqualsNoCase(name, "ENDIF")) {
    suppressed = false;
    return true;
  }
  std::string value;
  if (LookupTemplateVar(name, suppressed, value)) {
    out.Append(value);
    return true;
  }
  const Builtin* builtin = FindBuiltin(name);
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
  for (const config::TemplateVar& var : BoundSettings().templateVars) {
    if (console::EqualsNoCase(name, var.name)) {
      if (!suppressed) out += var.value;
      return true;
    }
  }
  return false;
}

char* ExpandTemplateLine(std::uint16_t areaIndex, std::uint16_t fileIndex) {
  static char input[kLineBufferSize];
  std::size_t inputLength = strnlen(g_lineBuffer, kLineBufferSize - 1);
  std::memcpy(input, g_lineBuffer, inputLength);
  input[inputLength] = '\0';

  ExpansionRow row{BoundSettings(), AreaRow(areaIndex), FileRow(fileIndex), Page()};
  LineWriter out(g_lineBuffer, kLineBufferSize);
  bool suppressed = false;
  std::size_t at = 0;
  while (at < inputLength) {
    if (input[at] == '%') {
      std::size_t length = TokenNameLength(input, at);
      char name[kMaxNameLength + 1];
      std::memcpy(name, input + at + 1, length);
      name[length] = '\0';
      if (length > 0 && ApplyToken(name, row, suppressed, out)) {
        at += length + 2;
        continue;
      }
    }
    if (!suppressed) out.AppendChar(input[at]);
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
