// Sorvind, the search program: it reads the same configuration and area data as the generator,
// answers a keyword query or a new-file query over the generator's index files and writes one
// result page after the response header. Everything it writes after the header is the response
// body, messages included. What the process sets up once (SearchProcess) serves any number of
// requests in a row; each request lives in a SearchRequest of its own, which takes its values
// from a lookup, looks names up afresh and writes its response and its diagnostics to sinks, so
// that nothing of one request reaches the next. As a CGI program it answers one request per
// process, under a FastCGI server many.
//
// Results, across the search program: AnswerSearchRequest gives the exit code; the queries keep
// their documented 0 (a page was written) and -1 (the caller adds "Error: searching file base").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/highlight.h"
#include "search/keyword_query.h"
#include "search/result_page.h"
#include "search/work_limit.h"
#include "platform/platform.h"
#include "shared/cgi/cgi.h"
#include "shared/config/settings.h"
#include "shared/index/btree.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/maxbase/kept_areas.h"
#include "shared/site/site.h"
#include "shared/template/page_output.h"
#include "shared/template/template.h"

namespace search {

inline constexpr const char* kProgramName = "Sorvind";
inline constexpr std::uint32_t kResultsPerPage = 200;
// The request texts kept for the page: 127 characters and the NUL.
inline constexpr int kRequestTextSize = 128;

inline constexpr int kExitAnswered = 0;
inline constexpr int kExitStartupFailed = 1;

// What StartSearchProcess found; a process that is not ready refuses every request with the
// message of its first failure, after what the readers reported.
enum class ProcessState { kNotStarted, kReady, kNoConfiguration, kNoAreaData };

// An index file kept open from one request to the next, reopened when a rebuild replaced it.
struct KeptIndex {
  btindex::IndexHandle* handle = nullptr;
  platform::FileWatch watch;  // the file the handle reads
};

// What may be kept from one request to the next: the site (configuration and area table), the
// index engine with its cache, the open index files and the areas' open databases. Each is read
// again, or reopened, once its file (for an area, anything in its folder) has changed; nothing of
// a request is kept.
struct SearchProcess {
  // A resident process keeps the areas' databases between requests; another keeps one at a time.
  explicit SearchProcess(bool resident = false);
  SearchProcess(const SearchProcess&) = delete;
  SearchProcess& operator=(const SearchProcess&) = delete;
  ~SearchProcess();

  site::Site site;
  config::Settings& settings = site.settings;
  maxbase::AreaTable& areas = site.areas;
  ProcessState state = ProcessState::kNotStarted;
  console::Report loadReport;  // what the readers reported when the site was last read
  btindex::Engine engine;      // started at the first request that searches, kept from then on
  KeptIndex keywordIndex, dateIndex;
  maxbase::KeptAreas keptAreas;              // the databases that result pages read records from
  bool placesNotices = false;                // the find templates place notices (notice.h)
  std::optional<PreparedFindPage> findPage;  // taken apart for these settings, once needed
};

// The request's parameters, read from its query (MultiPage, Action, DateStr, DateButton,
// SearchStr).
struct RequestParameters {
  std::int16_t page = 0;
  std::uint16_t kind = tmpl::kNoQuery;
  std::uint16_t dateChoice = tmpl::kDateEntry;
  bool dateAccepted = true;  // the date text fits the page's date field
  bool suggest = false;      // Action=Suggest with SEARCHSUGGEST on: keywords for a search box
  char searchText[kRequestTextSize] = {};
  char dateText[kRequestTextSize] = {};
};

// Everything one request holds, from its decoded query to its page: made for the request and
// gone with it. The engine reads the process's Settings and AreaTable and the request's own
// FileTable row 0, through which the templates see a hit.
struct SearchRequest {
  SearchRequest(SearchProcess& process, platform::ByteSink response,
                platform::ByteSink errors = platform::StandardError());

  // Sends the response header, once: before the first byte of the body, or alone.
  void SendHead();

  SearchProcess& process;
  platform::ByteSink response;  // the header, then the body through `output`
  platform::ByteSink errors;    // the request's diagnostics: the web server's error log
  platform::FolderNames names;  // what this request learned of folders
  cgi::ResponseHead head;       // set until the body starts
  bool headSent = false;
  bool withBody = true;  // false for a HEAD request: the header alone
  cgi::QueryPairs pairs{};
  RequestParameters parameters;
  KeywordTable keywords{};
  std::optional<Highlighter> highlighter;  // the marks of the keywords on the page
  WorkLimit work;  // the process's SEARCHWORKLIMIT, as it stood when the request was made
  platform::PathFailure failure;  // why an index file the query needed could not be opened
  maxbase::FileTable hitRow;
  tmpl::TemplateEngine engine;
  tmpl::PageOutput output;  // the response body, after the header
};

// Fills the process from the configuration (LISTORA_INI, else Listora.Ptr beside `programPath`,
// else \Listora.Ini, each tried in turn) and its area table, its names looked up through
// `names`, and records how that went in `process.state` and `process.loadReport`, whose lines go
// to `errors`.
void StartSearchProcess(SearchProcess& process, const char* programPath,
                        platform::FolderNames& names, const platform::ByteSink& errors);

// Makes the process ready for a request: starts it when it is not ready or a file it read has
// changed since (a few stats), and forgets the areas whose folders changed.
void RefreshSearchProcess(SearchProcess& process, const char* programPath,
                          platform::FolderNames& names, const platform::ByteSink& errors);

// The index file `name`, kept open in `kept` (one of the process's) while it is the file the name
// stands for: opened (its name looked up through the request's names) when it is not open yet or
// was replaced since. A new index comes with a rebuild, which may have read the areas from other
// files: the kept areas are opened afresh too. nullptr when it cannot be opened; the request's
// `failure` then says why when the system refused the file.
[[nodiscard]] btindex::IndexHandle* KeptIndexHandle(SearchRequest& request, KeptIndex& kept,
                                                    const std::string& name);

// Answers one request: writes the response header to the request's sink, then its page, or the
// message that refuses it (a process not ready, an index engine that does not start, a request
// that is no GET or HEAD with a query). The header's status says how it went: 200, 400 for a
// request refused, 404 for a page past the end, 405 for another method, 500 for a process that is
// not ready or an index that is missing; it names the charset on a site in UTF-8.
// REQUEST_METHOD and QUERY_STRING come from `lookup`. Returns the exit code a CGI process ends
// with: kExitAnswered, or kExitStartupFailed after a refusal.
[[nodiscard]] int AnswerSearchRequest(SearchRequest& request, const cgi::RequestLookup& lookup);

// The program: the one request of a CGI process, or every request a FastCGI server passes on.
int RunSearch(int argc, char** argv);

}  // namespace search
