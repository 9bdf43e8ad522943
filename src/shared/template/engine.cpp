// Expansion of template lines. A line is first taken apart into steps (text, "%NAME%" tokens
// known as operator variables or built-in names, %ENDIF%), then the steps are run for a row into
// the line buffer or a page's buffer; conditions switch output off up to the next %ENDIF% or the
// end of the line, and everything that is not a known token is copied as it stands.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/config/config.h"
#include "shared/console/ascii.h"
#include "shared/console/text.h"
#include "shared/template/catalogue.h"
#include "shared/template/output.h"
#include "shared/template/sources.h"
#include "shared/template/template.h"

namespace tmpl {

// One piece of a line: its own text, an operator variable's value, %ENDIF%, or a built-in name.
struct TemplateStep {
  enum Kind : std::uint8_t { kText, kOperatorValue, kEndIf, kCondition, kVariable };
  Kind kind;
  std::string_view text;     // kText, kOperatorValue
  const Builtin* builtin;    // kCondition, kVariable
};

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

// Takes a line apart into steps. Every token is looked up among the operator variables first;
// their names' bits, gathered once per line, rule most tokens out without a comparison.
class LineParser {
 public:
  explicit LineParser(std::vector<TemplateStep>& steps) : steps_(steps) {
    for (const config::TemplateVar& var : BoundSettings().templateVars) {
      // Longer names and the empty name match no token.
      if (!var.name.empty() && var.name.size() <= kMaxNameLength)
        operatorNames_ |= NameBit(var.name.size(), console::ToUpperAscii(var.name[0]));
    }
  }

  void Parse(std::string_view input) {
    steps_.clear();
    std::size_t textStart = 0;
    std::size_t at = 0;
    while (at < input.size()) {
      const std::size_t percent = input.find('%', at);
      if (percent == std::string_view::npos) break;
      const std::size_t length = TokenNameLength(input, percent);
      TemplateStep token{};
      if (length > 0 && FindToken(input.substr(percent + 1, length), token)) {
        AddText(input.substr(textStart, percent - textStart));
        steps_.push_back(token);
        at = textStart = percent + length + 2;
        continue;
      }
      // Not a token: the "%" is text, and its would-be name is scanned as text too.
      at = percent + 1;
    }
    AddText(input.substr(textStart));
  }

 private:
  void AddText(std::string_view text) {
    if (!text.empty()) steps_.push_back({TemplateStep::kText, text, nullptr});
  }

  // The step of a token into `step`; false when the name is not known, so that it stays text.
  bool FindToken(std::string_view tokenName, TemplateStep& step) const {
    const UpperName name(tokenName);
    static constexpr UpperName kEndIf("ENDIF");
    if (name == kEndIf) {
      step = {TemplateStep::kEndIf, {}, nullptr};
    } else if (const config::TemplateVar* var = FindOperatorVar(name)) {
      step = {TemplateStep::kOperatorValue, var->value, nullptr};
    } else if (const Builtin* builtin = FindBuiltin(name)) {
      step = {builtin->holds != nullptr ? TemplateStep::kCondition : TemplateStep::kVariable, {},
              builtin};
    } else {
      return false;
    }
    return true;
  }

  const config::TemplateVar* FindOperatorVar(const UpperName& name) const {
    std::string_view text = name.View();
    if ((operatorNames_ & NameBit(text.size(), text[0])) == 0) return nullptr;
    return FindTemplateVar([&name](std::string_view varName) { return SameName(varName, name); });
  }

  std::vector<TemplateStep>& steps_;
  std::uint64_t operatorNames_ = 0;
};

// Writes the steps of one line for one row: text and values as they stand, conditions switch
// output off up to the next %ENDIF% or the end of the line.
void RunSteps(const std::vector<TemplateStep>& steps, const ExpansionRow& row, LineWriter& out) {
  bool suppressed = false;
  for (const TemplateStep& step : steps) {
    switch (step.kind) {
      case TemplateStep::kText:
        if (!suppressed) out.AppendVerbatim(step.text);
        break;
      case TemplateStep::kOperatorValue:
        if (!suppressed) out.Append(step.text);
        break;
      case TemplateStep::kEndIf:
        suppressed = false;
        break;
      case TemplateStep::kCondition:
        // Conditions are tested even while output is off, though only a failing one has an effect.
        if (!step.builtin->holds(row)) suppressed = true;
        break;
      case TemplateStep::kVariable:
        if (!suppressed) step.builtin->expand(row, out);
        break;
    }
  }
  out.EndLine();
}

// Expands the steps into `buffer` of `bufferSize` bytes; returns the expanded text.
std::string_view ExpandSteps(const std::vector<TemplateStep>& steps, std::uint16_t areaIndex,
                             std::uint16_t fileIndex, char* buffer,
                             std::size_t bufferSize = kLineBufferSize) {
  // The character rules are settled once a line, not for every token in it.
  const ExpansionRow row{BoundSettings(), AreaRow(areaIndex), FileRow(fileIndex), Page(),
                         BoundCharRules()};
  LineWriter out(buffer, bufferSize, row.rules.utf8);
  RunSteps(steps, row, out);
  return std::string_view(buffer, out.Length());
}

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
                                        std::uint16_t fileIndex, char* buffer,
                                        std::size_t bufferSize) {
  // Steps of a line expanded once are kept in one reused list, without an allocation a line.
  static std::vector<TemplateStep> steps;
  LineParser(steps).Parse(line.substr(0, kLineBufferSize - 1));
  return ExpandSteps(steps, areaIndex, fileIndex, buffer, bufferSize);
}

PreparedLine::PreparedLine(std::string_view line) {
  LineParser(steps_).Parse(line.substr(0, kLineBufferSize - 1));
}
PreparedLine::PreparedLine(PreparedLine&&) noexcept = default;
PreparedLine& PreparedLine::operator=(PreparedLine&&) noexcept = default;
PreparedLine::~PreparedLine() = default;

std::vector<PreparedLine> PrepareTemplateList(const std::vector<std::string>& lines) {
  std::vector<PreparedLine> prepared;
  prepared.reserve(lines.size());
  for (const std::string& line : lines) prepared.emplace_back(line);
  return prepared;
}

std::string_view ExpandPreparedInto(const PreparedLine& line, std::uint16_t areaIndex,
                                    std::uint16_t fileIndex, char* buffer) {
  return ExpandSteps(line.steps_, areaIndex, fileIndex, buffer);
}

std::string_view ExpandPrepared(const PreparedLine& line, std::uint16_t areaIndex,
                                std::uint16_t fileIndex) {
  return ExpandPreparedInto(line, areaIndex, fileIndex, g_lineBuffer);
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
