#include "search/search.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "generator/pointer_file.h"
#include "platform/platform.h"
#include "search/date_query.h"
#include "search/keyword_query.h"
#include "search/result_page.h"
#include "shared/cgi/cgi.h"
#include "shared/config/config.h"
#include "shared/console/calendar.h"
#include "shared/console/console.h"
#include "shared/console/text.h"
#include "shared/escape/escape.h"
#include "shared/index/index_api.h"
#include "shared/template/template.h"

namespace search {
namespace {

using console::ConsolePrint;
using console::kStandardOutput;

constexpr std::size_t kOutputCapacity = 1 << 16;
constexpr int kMaxPageNumber = 32767;

SearchState g_state;

int Refuse(const char* message) {
  ConsolePrint(kStandardOutput, "%s", message);
  return kExitStartupFailed;
}

// The first source that names a configuration file which reads completely wins; each try starts
// from the defaults, so nothing of a file that failed half-way is kept.
bool ReadConfiguration(const char* argv0) {
  config::Settings& settings = g_state.settings;
  auto tryFile = [&](const char* name) {
    config::LoadDefaults(settings);
    return config::ReadConfig(name, settings) == 1;
  };
  if (const char* env = platform::GetEnvironment("LISTORA_INI"); env != nullptr && tryFile(env)) {
    return true;
  }
  std::optional<std::string> pointed =
      generator::ReadPointerFile(platform::ProgramPath(argv0), kProgramName);
  if (pointed && tryFile(pointed->c_str())) return true;
  char rootName[32];
  std::snprintf(rootName, sizeof rootName, "\\%s", "Listora.Ini");
  return tryFile(rootName);
}

// MultiPage as a decimal number: blanks skipped, a sign allowed, reading up to the first
// non-digit. Pages below the first are the first; numbers beyond the last page stop there.
std::int16_t ReadPageNumber(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  int value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > kMaxPageNumber) value = kMaxPageNumber;
  }
  return static_cast<std::int16_t>(negative ? 0 : value);
}

void CopyRequestText(char (&target)[kRequestTextSize], const char* value) {
  std::snprintf(target, sizeof target, "%s", value != nullptr ? value : "");
}

void FormatDaysBack(int days, char (&target)[kRequestTextSize]) {
  const platform::LocalDateTime& now = tmpl::Page().now;
  const console::CalendarDate date =
      console::DayNumberToDate(console::DateToDayNumber(now.year, now.month, now.day) - days);
  std::snprintf(target, sizeof target, "%4.4u-%2.2u-%2.2u", date.year, date.month, date.day);
}

// The page's date field holds ten characters. A longer date text is kept as its digits when they
// fit, which asks for the same files on every page; otherwise the date is refused.
bool StoreFormDate(char (&dateText)[kRequestTextSize]) {
  tmpl::PageContext& page = tmpl::Page();
  constexpr std::size_t kFieldLength = sizeof page.FormDate - 1;
  char key[kDateKeyLength + 1];
  if (std::strlen(dateText) > kFieldLength) {
    if (!FormDateKey(dateText, key) || std::strlen(key) > kFieldLength) {
      page.FormDate[0] = '\0';
      return false;
    }
    CopyRequestText(dateText, key);
  }
  std::memcpy(page.FormDate, dateText, std::strlen(dateText) + 1);
  return true;
}

struct Request {
  std::int16_t page = 0;
  std::uint16_t kind = tmpl::kNoQuery;
  std::uint16_t dateChoice = tmpl::kDateEntry;
  bool dateAccepted = true;
};

Request ReadParameters(const cgi::QueryPairs& pairs) {
  Request request;
  request.page = ReadPageNumber(cgi::FindQueryValue(pairs, "MultiPage"));
  if (const char* action = cgi::FindQueryValue(pairs, "Action")) {
    request.kind = console::EqualsNoCase(action, "Find") ? tmpl::kDateQuery : tmpl::kKeywordQuery;
  }
  CopyRequestText(g_state.dateText, cgi::FindQueryValue(pairs, "DateStr"));
  if (const char* button = cgi::FindQueryValue(pairs, "DateButton")) {
    if (console::EqualsNoCase(button, "Week")) {
      request.dateChoice = tmpl::kLastWeek;
      FormatDaysBack(7, g_state.dateText);
    } else if (console::EqualsNoCase(button, "Month")) {
      request.dateChoice = tmpl::kLastMonth;
      FormatDaysBack(30, g_state.dateText);
    }
  }
  CopyRequestText(g_state.searchText, cgi::FindQueryValue(pairs, "SearchStr"));
  request.dateAccepted = StoreFormDate(g_state.dateText);
  return request;
}

void FillPageContext(const Request& request) {
  SearchState& state = g_state;
  const config::Settings& settings = state.settings;
  tmpl::PageContext& page = tmpl::Page();
  state.returnLinkPath = std::string(settings.HTMLLINKPATH) + settings.HTMLFILE + "." +
                         settings.HTMLEXTENSION;
  const bool dateQuery = request.kind == tmpl::kDateQuery;
  state.pageName = dateQuery ? "Listora Find" : "Listora Search";
  state.pageDescription = dateQuery ? std::string("New files from ") + state.dateText
                                    : std::string("For keyword(s) ") + state.searchText;
  page.returnLinkPath = state.returnLinkPath.c_str();
  page.returnLinkTitle = "Main Index";
  page.pageName = state.pageName.c_str();
  page.pageDescription = state.pageDescription.c_str();
  // A browser sends a UTF-8 page's form in UTF-8: such words are shown as typed, not read as the
  // BBS's code page.
  page.pageTextInUtf8 = config::UsesUtf8(settings) && escape::IsUtf8(state.searchText);
  page.searchText = state.searchText;
  page.DateChoice = request.dateChoice;
  page.queryKind = request.kind;
}

int RunQuery(const Request& request) {
  if (request.kind != tmpl::kDateQuery) return RunKeywordQuery(g_state.searchText, request.page);
  if (!g_state.settings.FINDENABLE || request.dateAccepted) {
    return RunDateQuery(g_state.dateText, request.page);
  }
  WriteResultPageStart();
  return -1;
}

int AnswerRequest() {
  cgi::QueryPairs pairs{};
  if (const int code = cgi::ReadCgiRequest(pairs); code != cgi::kRequestRead) {
    ConsolePrint(kStandardOutput, "%s", cgi::RequestFailureMessage(code));
    console::DiagnoseMessage(std::string("request refused: ") + cgi::RequestFailureMessage(code));
    return kExitStartupFailed;
  }
  const Request request = ReadParameters(pairs);
  ParseSearchText(g_state.searchText, Keywords());
  FillPageContext(request);

  platform::File standardOutput = platform::StandardOutput();
  generator::PageOutput output(standardOutput, kOutputCapacity);
  g_state.output = &output;
  // A refused date fails without any file: an older failure must not be named as its cause.
  platform::ClearPathFailure();
  if (RunQuery(request) != 0) {
    WriteBodyText("Error: searching file base\r\n");
    // The page goes to the visitor; the web server's error log learns which file failed.
    console::DiagnoseMessage("Error: searching file base");
  }
  WriteResultPageEnd();
  output.Flush();
  g_state.output = nullptr;
  return kExitAnswered;
}

}  // namespace

SearchState& State() { return g_state; }

void WriteBodyText(const char* text) { g_state.output->WriteText(text); }

int RunSearch(int argc, char** argv) {
  SearchState& state = g_state;
  tmpl::ClearPageVariables();
  config::LoadDefaults(state.settings);
  state.files.rows.resize(1);
  tmpl::BindTemplateSources(tmpl::TemplateSources{&state.settings, &state.areas, &state.files});
  cgi::WriteResponseHeader();

  if (!ReadConfiguration(argc > 0 ? argv[0] : nullptr)) {
    return Refuse("Error: INI file not found\r\n");
  }
  const config::Settings& settings = state.settings;
  if (maxbase::ReadAreaTable(state.areas, settings.MAXPATH, settings.AREADATFILE,
                             settings.INCLUDECDROM != 0, settings.LISTPRIVBELOW,
                             settings.LISTKEYAREAS != 0) != 0) {
    return Refuse("Error: Maximus data file not found\r\n");
  }
  if (btindex::IndexStartup() != 0) {
    maxbase::FreeAreaTable(state.areas);
    return Refuse("Error: Idx Init failed\r\n");
  }
  const int exitCode = AnswerRequest();
  btindex::IndexShutdown();
  maxbase::FreeAreaTable(state.areas);
  return exitCode;
}

}  // namespace search
