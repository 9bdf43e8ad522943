#include "download/gangway.h"

#include <memory>
#include <optional>
#include <string>

#include "download/address.h"
#include "download/contents_page.h"
#include "download/listed_file.h"
#include "download/request_handoff.h"
#include "platform/ascii.h"
#include "shared/console/console.h"

namespace download {
namespace {

// The request as the error log shows it.
std::string LoggedRequest(const DownloadRequest& request) {
  return cgi::LoggedText(request.method.substr(0, 16)) + ' ' +
         cgi::LoggedText(request.requestUri);
}

int NotFound(const DownloadRequest& request, bool withBody, const platform::ByteSink& out,
             const platform::ByteSink& errors, const std::string& why) {
  console::Diagnose(errors, "404 " + LoggedRequest(request) + ": " + why);
  WriteNotFound(out, withBody);
  return kStatusNotFound;
}

}  // namespace

bool LoadDownloadSite(DownloadSite& site, const char* argv0, platform::FolderNames& names,
                      const platform::ByteSink& errors) {
  const char* handoff = platform::GetEnvironment("LISTORA_HANDOFF");
  if (!ParseHandoff(handoff, site.handoff)) {
    console::Diagnose(errors, std::string("LISTORA_HANDOFF=") + handoff +
                                  " is none of X-Sendfile, X-Accel-Redirect:/LOCATION, stream; "
                                  "streaming");
  }
  console::Report report;
  const site::Loaded loaded = site.site.Load(names, argv0, kProgramName, report);
  console::DiagnoseReport(report, errors);
  switch (loaded) {
    case site::Loaded::kSite: return true;
    case site::Loaded::kNoConfiguration:
      console::Diagnose(errors,
                        "no configuration file could be read (LISTORA_INI, Listora.Ptr, "
                        "\\Listora.Ini)");
      return false;
    case site::Loaded::kNoAreaTable:
      console::DiagnoseMessage(errors, "the area file could not be read", report.failure);
      return false;
  }
  return false;
}

DownloadRequest ReadDownloadRequest(const cgi::RequestLookup& lookup) {
  // An absent variable becomes an empty view, so later comparisons need no null test. The view
  // points into the text the lookup returned.
  const auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? text : "";
  };
  return {value("REQUEST_METHOD"), value("REQUEST_URI"), value("HTTP_RANGE"),
          value("HTTP_IF_RANGE")};
}

int AnswerDownload(DownloadSite& site, platform::FolderNames& names,
                   const cgi::RequestLookup& lookup, const platform::ByteSink& out,
                   const platform::ByteSink& errors) {
  const DownloadRequest request = ReadDownloadRequest(lookup);
  const bool head = platform::EqualsNoCase(request.method, "HEAD");
  if (!head && !platform::EqualsNoCase(request.method, "GET")) {
    return NotFound(request, true, out, errors, "only GET and HEAD are answered");
  }
  const std::optional<std::string> address = DecodeAddress(RequestPath(request.requestUri));
  if (!address) return NotFound(request, !head, out, errors, "a broken escape or a control byte");
  ListedFile listed;
  std::string why;
  console::Report report;
  const bool found = FindListedFile(names, site.site, *address, listed, why, report);
  console::DiagnoseReport(report, errors);
  if (!found) return NotFound(request, !head, out, errors, why);
  platform::ServedFile served;
  if (!OpenListedFile(names, site.site, listed, served, why)) {
    return NotFound(request, !head, out, errors, why);
  }
  if (AsksForContents(site.site.settings, request.requestUri)) {
    return WriteContentsPage(names, site.site, site.contents, listed, served, !head, out, errors);
  }
  // Ranges are defined for GET alone: a HEAD describes the whole file.
  const FileRequest asked{!head, head ? std::string_view() : request.range, request.ifRange};
  const FileAnswer answer =
      WriteListedFile(out, RequestHandoff(site.handoff, lookup, errors), asked, listed.name,
                      served.hostPath, served.file, served.facts);
  if (!answer.complete) {
    console::Diagnose(errors, std::to_string(answer.status) + " " + LoggedRequest(request) +
                                  ": the file could not be read whole");
  }
  return answer.status;
}

namespace {

// The site every request reads, read again once the configuration or the area file changed.
class KeptSite {
 public:
  explicit KeptSite(const char* argv0) : argv0_(argv0) {}

  // The site for the next request; whether it could be read.
  bool Refresh(platform::FolderNames& names, const platform::ByteSink& errors) {
    if (site_ != nullptr && loaded_ && !site_->site.Changed()) return true;
    site_ = std::make_unique<DownloadSite>();
    loaded_ = LoadDownloadSite(*site_, argv0_, names, errors);
    return loaded_;
  }
  DownloadSite& site() { return *site_; }

 private:
  const char* argv0_;
  std::unique_ptr<DownloadSite> site_;
  bool loaded_ = false;
};

}  // namespace

int RunGangway(int argc, char** argv) {
  // Workers are made before the process holds anything of its own: each reads its own site and
  // opens its own files.
  if (platform::StartedByFastCgiServer()) platform::SplitIntoWorkers();
  KeptSite kept(argc > 0 ? argv[0] : nullptr);
  return platform::ServeRequests([&kept](const platform::RequestVariables& lookup,
                                         const platform::ByteSink& response,
                                         const platform::ByteSink& errors) {
    platform::FolderNames names(errors);
    if (kept.Refresh(names, errors)) {
      (void)AnswerDownload(kept.site(), names, lookup, response, errors);
      return kExitAnswered;
    }
    const DownloadRequest request = ReadDownloadRequest(lookup);
    NotFound(request, !platform::EqualsNoCase(request.method, "HEAD"), response, errors,
             "gangway cannot start");
    return kExitStartupFailed;
  });
}

}  // namespace download
