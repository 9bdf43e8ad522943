#include "search/notice.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "search/result_page.h"
#include "search/search.h"
#include "search/work_limit.h"
#include "platform/ascii.h"
#include "shared/cgi/cgi.h"
#include "shared/config/config.h"
#include "shared/escape/escape.h"
#include "shared/template/link.h"

namespace search {
namespace {

constexpr char kDateForm[] = "write it as YYYY-MM-DD, for example 1999-05-07.";

// The line result pages have always written after their header for the notice, or nothing.
const char* NoticeLine(Notice notice) {
  switch (notice) {
    case Notice::kSearchOff: return "Search function not available\r\n";
    case Notice::kFindOff: return "Find function not available\r\n";
    case Notice::kNoWords: return "Please enter a search string\r\n";
    case Notice::kIndexMissing: return "Error: Listora Idx file not found\r\n";
    case Notice::kNotADate: return "Not a valid date: write it as YYYY-MM-DD\r\n";
    case Notice::kRefusedDate:
    case Notice::kWorkLimit:
    case Notice::kPastTheEnd: return "";
  }
  return "";
}

int NoticeStatus(Notice notice) {
  switch (notice) {
    case Notice::kIndexMissing: return cgi::kStatusServerError;
    case Notice::kRefusedDate:
    case Notice::kNotADate: return cgi::kStatusBadRequest;
    case Notice::kPastTheEnd: return cgi::kStatusNotFound;
    case Notice::kSearchOff:
    case Notice::kFindOff:
    case Notice::kNoWords:
    case Notice::kWorkLimit: return cgi::kStatusOk;
  }
  return cgi::kStatusOk;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// The words a visitor reads for the notice, with the request's own text where it helps.
std::string NoticeWords(const SearchRequest& request, Notice notice) {
  const RequestParameters& parameters = request.parameters;
  switch (notice) {
    case Notice::kSearchOff: return "The keyword search is switched off on this site.";
    case Notice::kFindOff: return "The search for new files is switched off on this site.";
    case Notice::kNoWords:
      if (IsBlank(parameters.searchText)) {
        return "Type what to search for: a file name, or words of three letters or more.";
      }
      return "Nothing to search for in " + Quoted(parameters.searchText) +
             ": a word, and the start of a word before *, needs three letters or more.";
    case Notice::kIndexMissing:
      return "The search cannot be used right now: its index is missing on this site. Please "
             "try again later.";
    case Notice::kRefusedDate:
    case Notice::kNotADate:
      return Quoted(parameters.dateText) + " is not a valid date: " + kDateForm;
    case Notice::kWorkLimit: {
      std::string words = kWorkLimitMessage;
      return words.substr(0, words.find('\r'));
    }
    case Notice::kPastTheEnd: break;
  }
  return "";
}

void TellPastTheEnd(SearchRequest& request, std::uint16_t lastPage) {
  tmpl::PageContext& page = request.engine.page;
  const std::string asked = std::to_string(request.parameters.page + 1);
  if (lastPage == 0) {
    page.notice = "Page " + asked + " is past the end of the results: nothing matched.";
    return;
  }
  page.notice = "Page " + asked + " is past the end of the results, which end on page " +
                std::to_string(lastPage) + ".";
  page.noticeLink = tmpl::ResultPageAddress(request.process.settings, page, lastPage);
  page.noticeLinkText = "Go to page " + std::to_string(lastPage);
}

}  // namespace

bool PlacesNotices(const config::Settings& settings) {
  constexpr std::string_view kName = "%SEARCHMESSAGE%";
  for (const config::TemplateList list : {config::kFindHeader, config::kFindFooter}) {
    for (const std::string& line : settings.templates[list]) {
      for (std::size_t at = line.find('%'); at != std::string::npos; at = line.find('%', at + 1)) {
        if (platform::EqualsNoCase(std::string_view(line).substr(at, kName.size()), kName)) {
          return true;
        }
      }
    }
  }
  return false;
}

void Tell(SearchRequest& request, Notice notice, std::uint16_t lastPage) {
  request.head.status = NoticeStatus(notice);
  if (WritesNoticeLine(request)) return;
  tmpl::PageContext& page = request.engine.page;
  if (notice == Notice::kPastTheEnd) {
    TellPastTheEnd(request, lastPage);
  } else {
    page.notice = NoticeWords(request, notice);
  }
  page.noticeInUtf8 = config::UsesUtf8(request.process.settings) && escape::IsUtf8(page.notice);
}

void TellWalkEnding(SearchRequest& request, std::uint32_t counted, bool more) {
  tmpl::PageContext& page = request.engine.page;
  const std::uint32_t first = static_cast<std::uint32_t>(request.parameters.page) * kResultsPerPage;
  if (request.work.Exceeded()) {
    Tell(request, Notice::kWorkLimit);
  } else if (first > 0 && counted <= first) {
    const auto pages =
        static_cast<std::uint16_t>((counted + kResultsPerPage - 1) / kResultsPerPage);
    page.pageCount = std::max<std::uint16_t>(pages, 1);  // an empty result has its first page
    Tell(request, Notice::kPastTheEnd, pages);
  } else if (!more) {
    page.pageCount = page.pageNumber;
  }
}

bool WritesNoticeLine(const SearchRequest& request) { return !request.process.placesNotices; }

int WritePageWithNotice(SearchRequest& request, Notice notice) {
  Tell(request, notice);
  WriteResultPageStart(request);
  if (WritesNoticeLine(request)) request.output.WriteText(NoticeLine(notice));
  return notice == Notice::kIndexMissing || notice == Notice::kRefusedDate ? -1 : 0;
}

}  // namespace search
