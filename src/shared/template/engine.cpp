// Expansion of template lines. A line is first taken apart into steps (text, "%NAME%" tokens
// known as operator variables or built-in names, %ENDIF%), then the steps are run for a row into
// the line buffer or a page's buffer; conditions switch output off up to the next %ENDIF% or the
// end of the line, and everything that is not a known token is copied as it stands.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "shared/config/config.h"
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

// The name of the token that the "%" at `at` opens: 1 to 30 characters up to the next "%".
// Returns the name's length, 0 when the "%" opens no token.
std::size_t TokenNameLength(std::string_view input, std::size_t at) {
  std::string_view rest = input.substr(at + 1, kMaxNameLength + 1);
  std::size_t close = rest.find('%');
  return close != std::string_view::npos ? close : 0;
}

// The first operator variable whose name `matches` accepts, or nullptr.
template <typename Matches>
const config::TemplateVar* FindTemplateVar(const TemplateSources& sources, Matches matches) {
  for (const config::TemplateVar& var : SettingsOf(sources).templateVars) {
    if (matches(var.name)) return &var;
  }
  return nullptr;
}

// Takes a line apart into steps. Every token is looked up among the operator variables first,
// then among the built-in names.
class LineParser {
 public:
  LineParser(const TemplateSources& sources, std::vector<TemplateStep>& steps)
      : sources_(sources), steps_(steps) {}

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
    if (name.View() == "ENDIF") {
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
    return FindTemplateVar(sources_,
                           [&name](std::string_view varName) {
                             return platform::EqualsNoCase(varName, name.View());
                           });
  }

  const TemplateSources& sources_;
  std::vector<TemplateStep>& steps_;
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
std::string_view ExpandSteps(const TemplateEngine& engine, const std::vector<TemplateStep>& steps,
                             std::uint16_t areaIndex, std::uint16_t fileIndex, char* buffer,
                             std::size_t bufferSize) {
  // The character rules are settled once a line, not for every token in it.
  const TemplateSources& sources = engine.sources;
  const ExpansionRow row{
      SettingsOf(sources),  AreaRow(engine, areaIndex), FileRow(engine, fileIndex), engine.page,
      CharRulesOf(sources), ContentsOf(engine),         MemberRow(engine)};
  LineWriter out(buffer, bufferSize, row.rules.utf8);
  RunSteps(steps, row, out);
  return std::string_view(buffer, out.Length());
}

// True when `text` shares bytes with the buffer of kLineBufferSize bytes.
bool Overlaps(std::string_view text, const char* buffer) {
  std::less<const char*> before;
  return before(text.data(), buffer + kLineBufferSize) &&
         before(buffer, text.data() + text.size());
}

}  // namespace

TemplateEngine::TemplateEngine(const TemplateSources& boundSources) : sources(boundSources) {}
TemplateEngine::~TemplateEngine() = default;

void ClearPageVariables(TemplateEngine& engine) {
  engine.page = PageContext{};
  engine.page.now = platform::CurrentDateTime();
}

bool LookupTemplateVar(const TemplateEngine& engine, const char* name, bool suppressed,
                       std::string& out) {
  const config::TemplateVar* var = FindTemplateVar(
      engine.sources,
      [name](std::string_view varName) { return platform::EqualsNoCase(name, varName); });
  if (var != nullptr && !suppressed) out += var->value;
  return var != nullptr;
}

std::string_view ExpandTemplateLine(TemplateEngine& engine, std::string_view line,
                                    std::uint16_t areaIndex, std::uint16_t fileIndex) {
  line = line.substr(0, kLineBufferSize - 1);
  // The expansion is written into the line buffer: a line from there is read from a copy.
  if (Overlaps(line, engine.lineBuffer)) {
    std::memmove(engine.inputCopy, line.data(), line.size());
    line = std::string_view(engine.inputCopy, line.size());
  }
  return ExpandTemplateLineInto(engine, line, areaIndex, fileIndex, engine.lineBuffer,
                                kLineBufferSize);
}

std::string_view ExpandTemplateLineInto(TemplateEngine& engine, std::string_view line,
                                        std::uint16_t areaIndex, std::uint16_t fileIndex,
                                        char* buffer, std::size_t bufferSize) {
  LineParser(engine.sources, engine.steps).Parse(line.substr(0, kLineBufferSize - 1));
  return ExpandSteps(engine, engine.steps, areaIndex, fileIndex, buffer, bufferSize);
}

PreparedLine::PreparedLine(const TemplateEngine& engine, std::string_view line) {
  LineParser(engine.sources, steps_).Parse(line.substr(0, kLineBufferSize - 1));
}
PreparedLine::PreparedLine(PreparedLine&&) noexcept = default;
PreparedLine::~PreparedLine() = default;

std::vector<PreparedLine> PrepareTemplateList(const TemplateEngine& engine,
                                              const std::vector<std::string>& lines) {
  std::vector<PreparedLine> prepared;
  prepared.reserve(lines.size());
  for (const std::string& line : lines) prepared.emplace_back(engine, line);
  return prepared;
}

std::string_view ExpandPreparedInto(TemplateEngine& engine, const PreparedLine& line,
                                    std::uint16_t areaIndex, std::uint16_t fileIndex,
                                    char* buffer, std::size_t bufferSize) {
  return ExpandSteps(engine, line.Steps(), areaIndex, fileIndex, buffer, bufferSize);
}

std::string_view ExpandPrepared(TemplateEngine& engine, const PreparedLine& line,
                                std::uint16_t areaIndex, std::uint16_t fileIndex) {
  return ExpandPreparedInto(engine, line, areaIndex, fileIndex, engine.lineBuffer,
                            kLineBufferSize);
}

}  // namespace tmpl
