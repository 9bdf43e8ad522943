// Gangway, the download program: started by a web server once per request (CGI, GET or HEAD), it
// serves exactly the files that the listing pages link, at the addresses they link them
// (FILELINK), and answers 404 for every other address. It reads the same configuration, area
// table and file bases as the generator; the file's place on disk comes from the file base,
// never from the request. The reason for a 404 goes to standard error, the server's error log.
// With CONTENTSENABLE, a listed file's address followed by "?contents" is answered with the
// contents page of the archive instead (contents_page.h).
// What every request reads is kept in a DownloadSite; a request's values come from a lookup, its
// answer and its diagnostics go to sinks, all the caller's, and it looks names up afresh, so one
// process can answer request after request.
//
// Results: LoadDownloadSite answers true or false; AnswerDownload gives the answer's HTTP status;
// RunGangway gives the exit code.
#pragma once

#include <string_view>

#include "download/contents_cache.h"
#include "download/response.h"
#include "platform/platform.h"
#include "shared/cgi/cgi.h"
#include "shared/site/site.h"

namespace download {

inline constexpr const char* kProgramName = "Gangway";

// Exit codes: an answer was written (a file or 404); or the configuration or the area file could
// not be read (the answer is 404 then too).
inline constexpr int kExitAnswered = 0;
inline constexpr int kExitStartupFailed = 1;

// What every request of a process reads: the site (the configuration and the area table), how
// the server in front takes a file over, and the archive contents the process read for its
// contents pages (kept across requests while their files stay as they were).
struct DownloadSite {
  site::Site site;
  Handoff handoff;
  ContentsCache contents{kContentsCacheBytes};
};

// One request as the server passes it.
struct DownloadRequest {
  std::string_view method;      // REQUEST_METHOD
  std::string_view requestUri;  // REQUEST_URI: the path as the visitor sent it, and the query
  std::string_view range;       // HTTP_RANGE: the part of the file asked for
  std::string_view ifRange;     // HTTP_IF_RANGE: the version that part must come from
};

// The request's REQUEST_METHOD, REQUEST_URI, HTTP_RANGE and HTTP_IF_RANGE as `lookup` gives them;
// an unset one is empty.
DownloadRequest ReadDownloadRequest(const cgi::RequestLookup& lookup);

// Reads the configuration (LISTORA_INI, else Listora.Ptr beside the program, else \Listora.Ini)
// and the area table into `site`, their names looked up through `names`, and the hand-off from
// LISTORA_HANDOFF. What the readers report goes to `errors`; false, with the reason there too,
// when the configuration or the area file cannot be read.
[[nodiscard]] bool LoadDownloadSite(DownloadSite& site, const char* argv0,
                                    platform::FolderNames& names, const platform::ByteSink& errors);

// Answers one request, its values from `lookup`, with a whole CGI response to `response` and
// returns its status: 200 with the file (or its hand-off), or its contents page, for a GET or
// HEAD of a listed file's address (503 for a contents page while other archives are being
// read); 206 or 416 for a Range of a streamed file; else 404. Names are looked up through
// `names`; the reason for a 404 goes to `errors`.
int AnswerDownload(DownloadSite& site, platform::FolderNames& names,
                   const cgi::RequestLookup& lookup, const platform::ByteSink& response,
                   const platform::ByteSink& errors);

// Answers the request of this process from its environment, or under a FastCGI server every
// request it passes on, the site read again once a file it was read from changed; returns the
// exit code.
int RunGangway(int argc, char** argv);

}  // namespace download
