#include "download/gangway.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/address.h"
#include "download/contents_page.h"
#include "download/listed_file.h"
#include "download/request_handoff.h"
#include "platform/ascii.h"
#include "shared/config/config.h"
#include "shared/config/locate.h"
#include "shared/console/console.h"

namespace download {
namespace {

// The request as the error log shows it.
std::string LoggedRequest(const DownloadRequest& request) {
  return cgi::LoggedText(request.method.substr(0, 16)) + ' ' +
         cgi::LoggedText(request.requestUri);
}

int NotFound(const DownloadRequest& request, bool withBody, const platform::ByteSink& out,
             const std::string& why) {
  console::Diagnose("404 " + LoggedRequest(request) + ": " + why);
  WriteNotFound(out, withBody);
  return kStatusNotFound;
}

}  // namespace

bool LoadDownloadSite(DownloadSite& site, const char* argv0) {
  const char* handoff = platform::GetEnvironment("LISTORA_HANDOFF");
  if (!ParseHandoff(handoff, site.handoff)) {
    console::Diagnose(std::string("LISTORA_HANDOFF=") + handoff +
                      " is none of X-Sendfile, X-Accel-Redirect:/LOCATION, stream; streaming");
  }
  if (!config::ReadLocatedConfig(argv0, kProgramName, site.settings)) {
    console::Diagnose("no configuration file could be read (LISTORA_INI, Listora.Ptr, "
                      "\\Listora.Ini)");
    return false;
  }
  const config::Settings& settings = site.settings;
  platform::ClearPathFailure();
  if (maxbase::ReadAreaTable(site.areas, settings.MAXPATH, settings.AREADATFILE,
                             settings.INCLUDECDROM != 0, settings.LISTPRIVBELOW,
                             settings.LISTKEYAREAS != 0) != maxbase::kAreaTableRead) {
    console::DiagnoseMessage("the area file could not be read");
    return false;
  }
  return true;
}

DownloadRequest ReadDownloadRequest(const cgi::RequestLookup& lookup) {
  const auto value = [&lookup](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? text : "";
  };
  return {value("REQUEST_METHOD"), value("REQUEST_URI"), value("HTTP_RANGE"),
          value("HTTP_IF_RANGE")};
}

int AnswerDownload(const DownloadSite& site, const cgi::RequestLookup& lookup,
                   const platform::ByteSink& out) {
  const DownloadRequest request = ReadDownloadRequest(lookup);
  const bool head = platform::EqualsNoCase(request.method, "HEAD");
  if (!head && !platform::EqualsNoCase(request.method, "GET")) {
    return NotFound(request, true, out, "only GET and HEAD are answered");
  }
  const std::optional<std::string> address = DecodeAddress(RequestPath(request.requestUri));
  if (!address) return NotFound(request, !head, out, "a broken escape or a control byte");
  ListedFile listed;
  std::string why;
  platform::ClearPathFailure();
  if (!FindListedFile(site.settings, site.areas, *address, listed, why)) {
    return NotFound(request, !head, out, why);
  }
  platform::ServedFile served;
  if (!OpenListedFile(site.settings, site.areas, listed, served, why)) {
    return NotFound(request, !head, out, why);
  }
  if (AsksForContents(site.settings, request.requestUri)) {
    return WriteContentsPage(site.settings, site.areas, listed, served, !head, out);
  }
  // Ranges are defined for GET alone: a HEAD describes the whole file.
  const FileRequest asked{!head, head ? std::string_view() : request.range, request.ifRange};
  const FileAnswer answer =
      WriteListedFile(out, RequestHandoff(site.handoff, lookup), asked, listed.name,
                      served.hostPath, served.file, served.facts);
  if (!answer.complete) {
    console::Diagnose(std::to_string(answer.status) + " " + LoggedRequest(request) +
                      ": the file could not be read whole");
  }
  return answer.status;
}

namespace {

// A resident gangway's site, read again once the configuration or the area file changed.
class KeptSite {
 public:
  explicit KeptSite(const char* argv0) : argv0_(argv0) {}

  // The site for the next request; whether it could be read.
  bool Refresh() {
    platform::ForgetFolderNames();
    if (loaded_ && !Changed()) return true;
    site_ = std::make_unique<DownloadSite>();
    loaded_ = LoadDownloadSite(*site_, argv0_);
    sources_.clear();
    for (const std::string& name : site_->settings.filesRead) sources_.emplace_back(name);
    if (loaded_) {
      sources_.emplace_back(
          maxbase::AreaFileName(site_->settings.MAXPATH, site_->settings.AREADATFILE));
    }
    return loaded_;
  }
  const DownloadSite& site() const { return *site_; }

 private:
  bool Changed() const {
    for (const platform::FileWatch& source : sources_) {
      if (source.Changed()) return true;
    }
    return false;
  }

  const char* argv0_;
  std::unique_ptr<DownloadSite> site_;
  bool loaded_ = false;
  std::vector<platform::FileWatch> sources_;
};

// Every request a FastCGI server passes on, each answered on its own stream.
int ServeDownloads(const char* argv0) {
  platform::SplitIntoWorkers();
  (void)platform::DetachStandardOutput();  // console messages never reach a stream
  KeptSite kept(argv0);
  return platform::ServeRequests(
      [&kept](const platform::RequestVariables& lookup, const platform::ByteSink& response) {
        if (kept.Refresh()) {
          (void)AnswerDownload(kept.site(), lookup, response);
          return kExitAnswered;
        }
        const DownloadRequest request = ReadDownloadRequest(lookup);
        NotFound(request, !platform::EqualsNoCase(request.method, "HEAD"), response,
                 "gangway cannot start");
        return kExitStartupFailed;
      });
}

}  // namespace

int RunGangway(int argc, char** argv) {
  if (platform::StartedByFastCgiServer()) return ServeDownloads(argc > 0 ? argv[0] : nullptr);
  // The answer goes to its own handle; messages of the shared readers stay off it.
  platform::File out = platform::DetachStandardOutput();
  if (!out.IsOpen()) {
    console::Diagnose("standard output cannot be written");
    return kExitStartupFailed;
  }
  const platform::ByteSink response = platform::FileSink(out);
  int exitCode = kExitAnswered;
  auto site = std::make_unique<DownloadSite>();
  if (!LoadDownloadSite(*site, argc > 0 ? argv[0] : nullptr)) {
    const DownloadRequest request = ReadDownloadRequest(platform::GetEnvironment);
    NotFound(request, !platform::EqualsNoCase(request.method, "HEAD"), response,
             "gangway cannot start");
    exitCode = kExitStartupFailed;
  } else {
    AnswerDownload(*site, platform::GetEnvironment, response);
  }
  if (out.WriteError() != 0) console::Diagnose("the answer could not be written whole");
  return exitCode;
}

}  // namespace download
