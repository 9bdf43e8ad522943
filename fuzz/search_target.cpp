// The search program's whole request path, as a resident server runs it: one search process set
// up at start-up (configuration, area table) over a small BBS that the generator indexed, then
// one request per input, each its own SearchRequest (index engine, request decoding, keyword or
// date query and result page) with its own values and its own response. The response is checked:
// a refused request gets the header and its one message; any other gets the header and a whole
// page, ending with the footer and the document end, in which the request's text opens no markup
// and no file of the Sysop area shows. Nothing of one request may reach the next: every page's
// markup is counted against what a page with that many hits holds. Every request leaves as many
// descriptors open as it found.
//
// Input: everything before the first zero byte is the request line "METHOD QUERY": the method
// up to the first space ("-" leaves REQUEST_METHOD unset), the query string after it (no space:
// QUERY_STRING unset). The bytes after a zero byte are a request body, of which the request
// offers only CONTENT_LENGTH; the search program takes GET and HEAD requests only.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "generator/generator.h"
#include "search/search.h"
#include "shared/template/template.h"
#include "support.h"
#include "mkbbs/writer.h"

// The sanitizers' reports go to the standard error this process started with, while a request's
// own diagnostics are captured; weak, since a build without sanitizers has no such function.
extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace {

constexpr char kHeader[] = "Content-type: text/html\r\nPragma: no-cache\r\n\r\n";
constexpr char kDocStart[] = "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n";
// The last footer line and the document end: every answered request ends with these bytes.
constexpr char kPageEnd[] = "</BODY></HTML>\r\n<!-- End of document -->\r\n";
// The start of a download link into the Sysop area, which is never indexed. Request text cannot
// write it: a double quote from a request is always escaped.
constexpr char kHiddenLink[] = "\"max/file/hidden/";
// What request text could turn into markup if it were not escaped.
constexpr char kMarkup[] = "<>\"";
constexpr int kMarkupKinds = 3;

// No template line can outgrow the line buffer and be cut: the search form with the longest
// values a request can hold (117 double quotes and a ten-character date, each quote six
// characters escaped) still fits, so every page carries all of its own markup.
constexpr char kConfig[] =
    "[LISTORA]\n"
    "MAXPATH=C:\\MAX\n"
    "HTMLPATH=W:\\\n"
    "HTMLLINKPATH=/files/\n"
    "CGISRVRPATH=/cgi-bin/sorvind\n"
    "LISTPRIVBELOW=Sysop\n"
    "SEARCHENABLE=YES\n"
    "FINDENABLE=YES\n"
    "SITESENABLE=NO\n"
    "TEMPLATEAREAHDR=<P>%PAGENAME%</P>\n"
    "TEMPLATEAREAITM=<A HREF=\"%AREALINK%\">%AREANAME%</A>\n"
    "TEMPLATEAREAFTR=</BODY>\n"
    "TEMPLATEFILEHDR=<P>%AREANAME%</P>\n"
    "TEMPLATEFILEITM=%FILENAME% %FILEDESC%\n"
    "TEMPLATEFILEFTR=</BODY>\n"
    "TEMPLATEFINDHDR=<HTML><HEAD><TITLE>%PAGENAME%</TITLE></HEAD>\n"
    "TEMPLATEFINDHDR=<BODY><H1>%PAGEDESC%</H1><P>Page %FILEPAGENUMBER% of the search from "
    "<A HREF=\"%RETURNLINKPATH%\">%RETURNLINKTITLE%</A></P>\n"
    "TEMPLATEFINDHDR=%SEARCHFORM%\n"
    "TEMPLATEFINDHDR=%IFFINDMULTIPAGE%<A HREF=\"%FINDMULTIPAGELINK%\">More</A>\n"
    "TEMPLATEFINDHDR=<TABLE>\n"
    "TEMPLATEFINDITM=<TR><TD><A HREF=\"%FILELINK%\">%FILENAME%</A></TD>"
    "<TD><A HREF=\"%AREALINK%\">%AREANAME%</A></TD>"
    "<TD>%FILECOUNT% %FILESIZE% %FILEDATE% %FILETIME% %FILEDNLOAD%</TD><TD>%FILEDESC%</TD></TR>\n"
    "TEMPLATEFINDFTR=</TABLE>\n"
    "TEMPLATEFINDFTR=<P>%FILECOUNT% files, %FILEBYTES% KB%IFNOTFINDMULTIPAGE%, the last page</P>\n"
    "TEMPLATEFINDFTR=%IFFINDMULTIPAGE%<P><A HREF=\"%FINDMULTIPAGELINK%\">Next</A></P>\n"
    "TEMPLATEFINDFTR=</BODY></HTML>\n";

// Files in each of the two areas of ordinary files, and in the area that left the BBS after the
// indexes were built: its entries count towards the result pages but show no lines, so that a
// query spans pages while a page costs only the records it shows.
constexpr int kAreaFiles = 12;
constexpr int kRetiredFiles = 300;

std::uint16_t PackedDate(int year, int month, int day) {
  return static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day);
}

// The date `days` before today, so that the last-week and last-month buttons find files.
std::uint16_t DaysAgo(int days) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 60 * 60;
  std::tm date{};
  FUZZ_CHECK(localtime_r(&then, &date) != nullptr);
  return PackedDate(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

mkbbs::FileSpec MakeFile(const std::string& name, const std::string& description, int index) {
  mkbbs::FileSpec file;
  file.name = name;
  file.description = description;
  file.date = PackedDate(1990 + index % 20, 1 + index % 12, 1 + index % 28);
  file.time = static_cast<std::uint16_t>((index % 24) << 11 | (index % 60) << 5);
  file.size = 1000u + static_cast<std::uint32_t>(index) * 517u;
  file.downloads = static_cast<std::uint32_t>(index);
  return file;
}

mkbbs::AreaSpec MakeArea(const char* name, const char* path, const char* description) {
  mkbbs::AreaSpec area;
  area.name = name;
  area.downloadPath = path;
  area.description = description;
  return area;
}

// Two areas of ordinary files, an area of names and descriptions that need escaping and of
// files from the last week and month, one the pages never show, and last the retired area, older
// than all of them. Every area holds files with the word "packer".
mkbbs::Bbs FixtureBase() {
  mkbbs::AreaSpec tools = MakeArea("tools", "C:\\MAX\\FILE\\TOOLS", "Packers and tools");
  mkbbs::AreaSpec games = MakeArea("games", "C:\\MAX\\FILE\\GAMES", "Arcade games");
  for (int i = 0; i < kAreaFiles; ++i) {
    char name[16], description[96];
    std::snprintf(name, sizeof name, "T%03d.ZIP", i);
    std::snprintf(description, sizeof description, "Packer tool %d for %s archives", i,
                  i % 2 == 0 ? "zip" : "arj");
    tools.files.push_back(MakeFile(name, description, i));
    std::snprintf(name, sizeof name, "G%03d.ZIP", i);
    std::snprintf(description, sizeof description, "Arcade game %d with a packer%s", i,
                  i % 3 == 0 ? " and sound" : "");
    games.files.push_back(MakeFile(name, description, i + 7));
  }
  mkbbs::AreaSpec odd = MakeArea("odd & <ends>", "C:\\MAX\\FILE\\ODD", "Odd \"names\" & <marks>");
  odd.files = {
      MakeFile("A<B>\"C.ZIP", "Markup <b>packer</b> & \"quoted\" 'text' #1", 3),
      MakeFile("50%.ZIP", "Half \xe9t\xe9 of the packer sound pack", 4),
      MakeFile("X-RAY", std::string(150, 'x') + " packer line without a break, then words", 5),
      MakeFile("RECENT.ZIP", "Recent packer of this week", 6),
      MakeFile("MONTH.ZIP", "Recent packer of this month", 7),
  };
  odd.files[3].date = DaysAgo(3);
  odd.files[4].date = DaysAgo(20);
  mkbbs::AreaSpec hidden = MakeArea("hidden", "C:\\MAX\\FILE\\HIDDEN", "Sysop only");
  hidden.access = "Sysop";
  hidden.files = {MakeFile("SECRET.ZIP", "packer secret", 6)};
  mkbbs::AreaSpec retired = MakeArea("retired", "C:\\MAX\\FILE\\RETIRED", "Gone");
  for (int i = 0; i < kRetiredFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%03d.ZIP", i);
    retired.files.push_back(MakeFile(name, "Retired packer", i));
    retired.files.back().date = PackedDate(1985 + i % 5, 1 + i % 12, 1 + i % 28);
  }
  mkbbs::Bbs bbs;
  bbs.areas = {tools, games, odd, hidden, retired};
  return bbs;
}

void WriteText(const std::string& path, const std::string& text) {
  fuzz::WriteFile(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A file in memory standing in for one of the standard handles.
int MemoryFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  return fd;
}

void Rewind(int fd) { FUZZ_CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0); }

int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  FUZZ_CHECK(dir != nullptr);
  int count = 0;
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

struct Request {
  bool hasMethod = true;
  std::string method;
  bool hasQuery = false;
  std::string query;
  bool hasBody = false;
  std::string body;
};

Request ReadRequest(std::string_view input) {
  Request request;
  std::string_view line = input.substr(0, input.find('\0'));
  if (line.size() < input.size()) {
    request.hasBody = true;
    request.body = input.substr(line.size() + 1);
  }
  const std::size_t space = line.find(' ');
  request.method = line.substr(0, space);
  request.hasMethod = request.method != "-";
  if (space != std::string_view::npos) {
    request.hasQuery = true;
    request.query = line.substr(space + 1);
  }
  return request;
}

bool IsMethod(const std::string& method, std::string_view name) {
  if (method.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((method[i] | 0x20) != (name[i] | 0x20)) return false;
  }
  return true;
}

bool IsHead(const std::string& method) { return IsMethod(method, "head"); }

// The message a request is refused with, or nullptr when it is answered with a page.
const char* RefusalMessage(const Request& request) {
  if (!request.hasMethod) return "No REQUEST_METHOD environment variable found\r\n";
  if (!IsMethod(request.method, "get") && !IsHead(request.method)) {
    return "This script should be referenced with a METHOD of GET\r\n";
  }
  if (!request.hasQuery) return "No QUERY_STRING query information to decode\r\n";
  return nullptr;
}

struct Response {
  int exitCode = 0;
  std::string output;
  std::uint16_t hits = 0;  // the page's hits, as FILECOUNT shows them
  bool more = false;       // a next result page was offered
};

// How often each markup character occurs in a text.
struct MarkupCount {
  std::size_t count[kMarkupKinds] = {};
  explicit MarkupCount(std::string_view text = {}) {
    for (char c : text) {
      const std::size_t kind = std::string_view(kMarkup).find(c);
      if (kind != std::string_view::npos) ++count[kind];
    }
  }
};

// The process's stand-ins for the standard handles, the BBS and what its pages' markup counts.
class SearchSite {
 public:
  SearchSite() {
    savedError_ = dup(2);
    FUZZ_CHECK(savedError_ >= 0);
    if (__sanitizer_set_report_fd != nullptr)
      __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(savedError_)));
    console_ = MemoryFile("listora-console");
    errors_ = MemoryFile("sorvind-errors");
    // The generator's console lines stay out of the fuzzer's log.
    FUZZ_CHECK(dup2(console_, 1) == 1);
    BuildSite();
    platform::FolderNames names;
    search::StartSearchProcess(process_, "sorvind", names, platform::StandardError());
    FUZZ_CHECK(process_.state == search::ProcessState::kReady);
    Calibrate();
  }

  Response Answer(const Request& request) {
    const std::string contentLength = std::to_string(request.body.size());
    auto lookup = [&](const char* name) -> const char* {
      const std::string_view variable(name);
      if (variable == "REQUEST_METHOD") return request.hasMethod ? request.method.c_str() : nullptr;
      if (variable == "QUERY_STRING") return request.hasQuery ? request.query.c_str() : nullptr;
      if (variable == "CONTENT_LENGTH") return request.hasBody ? contentLength.c_str() : nullptr;
      return nullptr;
    };
    Rewind(errors_);
    // The request's diagnostics would fill the fuzzer's log at thousands of requests a second.
    FUZZ_CHECK(dup2(errors_, 2) == 2);
    Response response;
    auto answered = std::make_unique<search::SearchRequest>(
        process_, [&response](std::string_view bytes) { response.output.append(bytes); });
    response.exitCode = search::AnswerSearchRequest(*answered, lookup);
    FUZZ_CHECK(dup2(savedError_, 2) == 2);
    response.hits = answered->engine.page.pageFileCount;
    response.more = answered->engine.page.moreResults;
    return response;
  }

  // The markup of an answered page with `hits` hits: the page's own, the hits' and the next-page
  // links'; request text adds none.
  std::size_t ExpectedMarkup(int kind, const Response& response) const {
    return frame_.count[kind] + response.hits * hit_.count[kind] +
           (response.more ? nextLinks_.count[kind] : 0);
  }

 private:
  void BuildSite() {
    const std::string web = fuzz::ScratchPath("web");
    std::filesystem::create_directories(web);
    mkbbs::Bbs bbs = FixtureBase();
    FUZZ_CHECK(mkbbs::WriteBbs(bbs, fuzz::ScratchPath("bbs")) == 0);
    WriteText(fuzz::ScratchPath("site.ini"), kConfig);
    FUZZ_CHECK(setenv("LISTORA_DRIVES", ("C=" + fuzz::ScratchPath("bbs/c") + ",W=" + web).c_str(),
                      1) == 0);
    FUZZ_CHECK(setenv("LISTORA_INI", fuzz::ScratchPath("site.ini").c_str(), 1) == 0);
    // The smallest block cache: this site needs no more.
    FUZZ_CHECK(setenv("LISTORA_INDEX_CACHE", "1", 1) == 0);
    char program[] = "listora", quiet[] = "-Q";
    char* argv[] = {program, quiet, nullptr};
    FUZZ_CHECK(generator::RunGenerator(2, argv) == generator::kExitDone);
    FUZZ_CHECK(fuzz::FileSize(web + "/lrasrch.idx") > 0);
    FUZZ_CHECK(fuzz::FileSize(web + "/lrafind.idx") > 0);
    // The last area leaves the area file; the other areas keep their numbers.
    bbs.areas.pop_back();
    FUZZ_CHECK(mkbbs::WriteBbs(bbs, fuzz::ScratchPath("bbs")) == 0);
  }

  // Learns the markup counts from three plain requests: no hit, one hit, a page with more.
  void Calibrate() {
    const Response none = Answer(ReadRequest("GET Action=Search&SearchStr=nosuchword"));
    const Response one = Answer(ReadRequest("GET Action=Search&SearchStr=T007.ZIP"));
    const Response first = Answer(ReadRequest("GET Action=Search&SearchStr=packer"));
    // The process keeps both index files open from here on, as a resident server does, so
    // that every request after this leaves the open descriptors as it found them.
    (void)Answer(ReadRequest("GET Action=Find&DateStr=1980-01-01"));
    FUZZ_CHECK(none.hits == 0 && !none.more && one.hits == 1 && !one.more);
    FUZZ_CHECK(first.hits > 1 && first.more);
    frame_ = MarkupCount(none.output);
    const MarkupCount withOne(one.output), withFirst(first.output);
    for (int kind = 0; kind < kMarkupKinds; ++kind) {
      hit_.count[kind] = withOne.count[kind] - frame_.count[kind];
      nextLinks_.count[kind] =
          withFirst.count[kind] - frame_.count[kind] - first.hits * hit_.count[kind];
    }
  }

  int console_ = -1, errors_ = -1, savedError_ = -1;
  search::SearchProcess process_;
  MarkupCount frame_, hit_, nextLinks_;
};

// The answer without the CGI status lines in front of its header (none for 200).
std::string WithoutStatus(std::string answer) {
  while (answer.rfind("Status: ", 0) == 0 || answer.rfind("Allow: ", 0) == 0) {
    answer.erase(0, answer.find("\r\n") + 2);
  }
  return answer;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void CheckPage(const SearchSite& site, const Response& response) {
  const std::string output = WithoutStatus(response.output);
  FUZZ_CHECK(response.exitCode == search::kExitAnswered);
  FUZZ_CHECK(output.rfind(std::string(kHeader) + kDocStart, 0) == 0);
  FUZZ_CHECK(EndsWith(output, kPageEnd));
  FUZZ_CHECK(response.hits <= search::kResultsPerPage);
  FUZZ_CHECK(output.find(kHiddenLink) == std::string::npos);
  const MarkupCount found(output);
  for (int kind = 0; kind < kMarkupKinds; ++kind) {
    FUZZ_CHECK(found.count[kind] == site.ExpectedMarkup(kind, response));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Never destroyed: the environment points into it until the process ends.
  static SearchSite& site = *new SearchSite;
  const Request request = ReadRequest(std::string_view(reinterpret_cast<const char*>(data), size));
  const int descriptors = OpenDescriptors();
  const Response response = site.Answer(request);
  FUZZ_CHECK(OpenDescriptors() == descriptors);
  // A HEAD request is answered with the header alone, refused or not.
  const bool head = request.hasMethod && IsHead(request.method);
  if (const char* message = RefusalMessage(request)) {
    FUZZ_CHECK(response.exitCode == search::kExitStartupFailed);
    FUZZ_CHECK(WithoutStatus(response.output) == std::string(kHeader) + (head ? "" : message));
  } else if (head) {
    FUZZ_CHECK(response.exitCode == search::kExitAnswered);
    FUZZ_CHECK(WithoutStatus(response.output) == kHeader);
  } else {
    CheckPage(site, response);
  }
  return 0;
}
