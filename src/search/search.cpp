#include "search/search.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ascii.h"
#include "platform/platform.h"
#include "search/date_query.h"
#include "search/highlight.h"
#include "search/keyword_query.h"
#include "search/notice.h"
#include "search/result_page.h"
#include "search/suggest.h"
#include "shared/config/config.h"
#include "shared/config/locate.h"
#include "shared/console/calendar.h"
#include "shared/console/console.h"
#include "shared/escape/escape.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/template/link.h"

namespace search {
namespace {

constexpr std::size_t kOutputCapacity = 1 << 16;
// The largest std::int16_t, the type in which a page number is passed on.
constexpr int kMaxPageNumber = 32767;

// The page goes to the visitor; the web server's error log gets the message too, with the failed
// file operation behind it.
int Refuse(SearchRequest& request, int status, const char* message,
           const platform::PathFailure& failure = {}) {
  request.head.status = status;
  request.output.WriteText(message);
  console::DiagnoseMessage(request.errors, message, failure);
  return kExitStartupFailed;
}

// A site that could not be read: what its readers said, and why the request is refused.
int RefuseUnread(SearchRequest& request, const char* message) {
  const console::Report& report = request.process.loadReport;
  request.head.status = cgi::kStatusServerError;  // before the messages start the body
  request.output.WriteText(report.Messages());
  return Refuse(request, cgi::kStatusServerError, message, report.failure);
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
    // Capping inside the loop keeps the next multiplication within int, however many digits
    // follow: "40000" goes 4, 40, 400, 4000, 40000 and is cut to 32767, and one more digit makes
    // at most 327679 before the next cut.
    if (value > kMaxPageNumber) value = kMaxPageNumber;
  }
  return static_cast<std::int16_t>(negative ? 0 : value);
}

// An absent parameter becomes an empty text and a long one is cut to 127 characters. The value is
// passed as an argument, not as the format, so a '%' in it is copied like any other character.
void CopyRequestText(char (&target)[kRequestTextSize], const char* value) {
  std::snprintf(target, sizeof target, "%s", value != nullptr ? value : "");
}

void FormatDaysBack(const platform::LocalDateTime& now, int days,
                    char (&target)[kRequestTextSize]) {
  CopyRequestText(target, site::FormDate(now, days).c_str());
}

// The page's date field holds ten characters. A longer date text is kept as its digits when they
// fit, which asks for the same files on every page; otherwise the date is refused.
bool StoreFormDate(char (&dateText)[kRequestTextSize], tmpl::PageContext& page) {
  constexpr std::size_t kFieldLength = sizeof page.FormDate - 1;
  char key[btindex::kDateQueryLength + 1];
  if (std::strlen(dateText) > kFieldLength) {
    if (!btindex::FormDateKey(dateText, key) || std::strlen(key) > kFieldLength) {
      // Only the page's field is emptied: dateText keeps the refused text, which FillPageContext
      // still puts into the description of a date query.
      page.FormDate[0] = '\0';
      return false;
    }
    // The request's own text is replaced too, so that the query, the page description and the date
    // field all use the same date.
    CopyRequestText(dateText, key);
  }
  // The text has at most kFieldLength characters here, either from the start or after the
  // replacement, so it fits together with its NUL.
  std::memcpy(page.FormDate, dateText, std::strlen(dateText) + 1);
  return true;
}

void ReadParameters(SearchRequest& request) {
  const cgi::QueryPairs& pairs = request.pairs;
  RequestParameters& parameters = request.parameters;
  tmpl::PageContext& page = request.engine.page;
  parameters.page = ReadPageNumber(cgi::FindQueryValue(pairs, "MultiPage"));
  if (const char* action = cgi::FindQueryValue(pairs, "Action")) {
    parameters.kind =
        platform::EqualsNoCase(action, "Find") ? tmpl::kDateQuery : tmpl::kKeywordQuery;
    parameters.suggest =
        request.process.settings.SEARCHSUGGEST != 0 && platform::EqualsNoCase(action, "Suggest");
  }
  CopyRequestText(parameters.dateText, cgi::FindQueryValue(pairs, "DateStr"));
  if (const char* button = cgi::FindQueryValue(pairs, "DateButton")) {
    if (platform::EqualsNoCase(button, "Week")) {
      parameters.dateChoice = tmpl::kLastWeek;
      FormatDaysBack(page.now, 7, parameters.dateText);
    } else if (platform::EqualsNoCase(button, "Month")) {
      parameters.dateChoice = tmpl::kLastMonth;
      FormatDaysBack(page.now, 30, parameters.dateText);
    }
  }
  CopyRequestText(parameters.searchText, cgi::FindQueryValue(pairs, "SearchStr"));
  parameters.dateAccepted = StoreFormDate(parameters.dateText, page);
}

void FillPageContext(SearchRequest& request) {
  const config::Settings& settings = request.process.settings;
  const RequestParameters& parameters = request.parameters;
  tmpl::PageContext& page = request.engine.page;
  const bool dateQuery = parameters.kind == tmpl::kDateQuery;
  page.returnLinkPath = tmpl::MainIndexAddress(settings);
  page.returnLinkTitle = "Main Index";
  page.pageName = dateQuery ? "Listora Find" : "Listora Search";
  page.pageDescription = dateQuery ? std::string("New files from ") + parameters.dateText
                                   : std::string("For keyword(s) ") + parameters.searchText;
  // A browser sends a UTF-8 page's form in UTF-8: such words are shown as typed, not read as the
  // BBS's code page.
  page.pageTextInUtf8 = config::UsesUtf8(settings) && escape::IsUtf8(parameters.searchText);
  page.searchText = parameters.searchText;
  if (!dateQuery) {
    Highlighter& highlighter = request.highlighter.emplace(request.keywords);
    page.markName = NameMarker(highlighter);
    page.markDescription = DescriptionMarker(highlighter);
  }
  page.DateChoice = parameters.dateChoice;
  page.queryKind = parameters.kind;
}

// The page says why it ends early; the error log says which request it was.
void ReportWorkLimit(SearchRequest& request, const cgi::RequestLookup& lookup) {
  if (WritesNoticeLine(request)) request.output.WriteText(kWorkLimitMessage);
  const char* query = lookup("QUERY_STRING");
  console::Diagnose(request.errors, "search stopped at SEARCHWORKLIMIT=" +
                                        std::to_string(request.process.settings.SEARCHWORKLIMIT) +
                                        ": GET " + cgi::LoggedText(query != nullptr ? query : ""));
}

int RunQuery(SearchRequest& request) {
  const RequestParameters& parameters = request.parameters;
  if (parameters.kind != tmpl::kDateQuery) {
    return RunKeywordQuery(request, parameters.searchText, parameters.page);
  }
  return RunDateQuery(request, parameters.dateText, parameters.page);
}

// The request of a started index engine: its query, its page and the page's end.
int AnswerQuery(SearchRequest& request, const cgi::RequestLookup& lookup) {
  if (const int code = cgi::ReadCgiRequest(request.pairs, lookup); code != cgi::kRequestRead) {
    request.head.status = cgi::RequestFailureStatus(code);
    request.output.WriteText(cgi::RequestFailureMessage(code));
    console::DiagnoseMessage(request.errors,
                             std::string("request refused: ") + cgi::RequestFailureMessage(code));
    return kExitStartupFailed;
  }
  ReadParameters(request);
  if (request.parameters.suggest) return AnswerSuggestions(request);
  ParseSearchText(request.parameters.searchText, request.keywords);
  FillPageContext(request);

  if (RunQuery(request) != 0) {
    if (WritesNoticeLine(request)) request.output.WriteText("Error: searching file base\r\n");
    // The page goes to the visitor; the web server's error log learns which file failed.
    console::DiagnoseMessage(request.errors, "Error: searching file base", request.failure);
  }
  if (request.work.Exceeded()) ReportWorkLimit(request, lookup);
  WriteResultPageEnd(request);
  return kExitAnswered;
}

// The engine, with its block cache, serves every request of the process once started.
bool StartIndexEngine(SearchProcess& process) {
  return btindex::IndexEnsureRunning(process.engine) == btindex::Result::kOk;
}

void CloseKeptIndex(btindex::Engine& engine, KeptIndex& kept) {
  if (kept.handle != nullptr) (void)btindex::IndexClose(engine, kept.handle);
  kept.handle = nullptr;
}

void StopIndexEngine(SearchProcess& process) {
  CloseKeptIndex(process.engine, process.keywordIndex);
  CloseKeptIndex(process.engine, process.dateIndex);
  if (btindex::BtBufferSize(process.engine) != 0) (void)btindex::IndexShutdown(process.engine);
}

int AnswerStartedRequest(SearchRequest& request, const cgi::RequestLookup& lookup) {
  switch (request.process.state) {
    case ProcessState::kReady: break;
    case ProcessState::kNoAreaData:
      return RefuseUnread(request, "Error: Maximus data file not found\r\n");
    case ProcessState::kNotStarted:
    case ProcessState::kNoConfiguration:
      return RefuseUnread(request, "Error: INI file not found\r\n");
  }
  request.head.utf8 = config::UsesUtf8(request.process.settings);
  if (!StartIndexEngine(request.process)) {
    return Refuse(request, cgi::kStatusServerError, "Error: Idx Init failed\r\n");
  }
  return AnswerQuery(request, lookup);
}

}  // namespace

SearchRequest::SearchRequest(SearchProcess& searchProcess, platform::ByteSink sink,
                             platform::ByteSink errorSink)
    : process(searchProcess),
      response(std::move(sink)),
      errors(std::move(errorSink)),
      names(errors),
      work(searchProcess.settings.SEARCHWORKLIMIT),
      engine({&searchProcess.settings, &searchProcess.areas, &hitRow}),
      output(
          engine,
          [this](std::string_view bytes) {
            SendHead();
            if (withBody) response(bytes);
          },
          kOutputCapacity) {
  hitRow.rows.resize(1);
  tmpl::ClearPageVariables(engine);
}

// The status is known once the query has run: every query looks at its whole page before the
// page starts, so the header can wait for the body's first bytes.
void SearchRequest::SendHead() {
  if (headSent) return;
  headSent = true;
  cgi::WriteResponseHeader(response, head);
}

// A query that tests phrases reads records of many areas in turn, also in a process that answers
// one request: the process may keep as many areas open as the system lets it.
SearchProcess::SearchProcess(bool resident)
    : keptAreas(maxbase::KeptAreasFor(platform::RaiseOpenFileLimit()), resident) {}

SearchProcess::~SearchProcess() { StopIndexEngine(*this); }

void StartSearchProcess(SearchProcess& process, const char* programPath,
                        platform::FolderNames& names, const platform::ByteSink& errors) {
  StopIndexEngine(process);
  process.findPage.reset();  // it points into the settings read again here
  process.keptAreas.ForgetAll();
  process.loadReport = console::Report{};
  switch (process.site.Load(names, programPath, kProgramName, process.loadReport)) {
    case site::Loaded::kSite: process.state = ProcessState::kReady; break;
    case site::Loaded::kNoConfiguration: process.state = ProcessState::kNoConfiguration; break;
    case site::Loaded::kNoAreaTable: process.state = ProcessState::kNoAreaData; break;
  }
  process.placesNotices = process.state == ProcessState::kReady && PlacesNotices(process.settings);
  console::DiagnoseReport(process.loadReport, errors);
}

void RefreshSearchProcess(SearchProcess& process, const char* programPath,
                          platform::FolderNames& names, const platform::ByteSink& errors) {
  if (process.state != ProcessState::kReady || process.site.Changed()) {
    StartSearchProcess(process, programPath, names, errors);
  }
  process.keptAreas.ForgetChanged();
}

btindex::IndexHandle* KeptIndexHandle(SearchRequest& request, KeptIndex& kept,
                                      const std::string& name) {
  SearchProcess& process = request.process;
  if (kept.handle != nullptr && !kept.watch.Changed()) return kept.handle;
  CloseKeptIndex(process.engine, kept);
  process.keptAreas.ForgetAll();
  // Watched before it is opened: a rebuild that renames in between is seen by the next request.
  kept.watch = platform::FileWatch(request.names, name);
  kept.handle = btindex::IndexOpen(process.engine, request.names, name.c_str());
  if (kept.handle == nullptr) request.failure = btindex::BtFileFailure(process.engine);
  return kept.handle;
}

int AnswerSearchRequest(SearchRequest& request, const cgi::RequestLookup& lookup) {
  request.withBody = !cgi::IsHeadRequest(lookup);
  const int exitCode = AnswerStartedRequest(request, lookup);
  request.output.Flush();
  request.SendHead();
  return exitCode;
}

int RunSearch(int argc, char** argv) {
  const char* programPath = argc > 0 ? argv[0] : nullptr;
  const bool resident = platform::StartedByFastCgiServer();
  // Workers are made before the process holds anything of its own: each reads its own site and
  // opens its own index files and folder watches.
  if (resident) platform::SplitIntoWorkers();
  auto process = std::make_unique<SearchProcess>(resident);
  return platform::ServeRequests([&](const platform::RequestVariables& lookup,
                                     const platform::ByteSink& response,
                                     const platform::ByteSink& errors) {
    platform::FolderNames names(errors);
    RefreshSearchProcess(*process, programPath, names, errors);
    auto request = std::make_unique<SearchRequest>(*process, response, errors);
    return AnswerSearchRequest(*request, lookup);
  });
}

}  // namespace search
