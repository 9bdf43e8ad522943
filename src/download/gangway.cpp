#include "download/gangway.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "download/address.h"
#include "download/listed_file.h"
#include "generator/pointer_file.h"
#include "shared/config/config.h"
#include "shared/console/console.h"
#include "shared/console/text.h"

namespace download {
namespace {

// The request as the error log shows it: control bytes as "?", at most 200 bytes.
std::string LoggedRequest(const DownloadRequest& request) {
  constexpr std::size_t kShown = 200;
  std::string line(request.method.substr(0, 16));
  line += ' ';
  for (char c : request.requestUri.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 32 || byte == 127 ? '?' : c;
  }
  return line;
}

int NotFound(const DownloadRequest& request, bool withBody, platform::File& out,
             const std::string& why) {
  console::Diagnose("404 " + LoggedRequest(request) + ": " + why);
  if (!WriteNotFound(out, withBody)) console::Diagnose("the answer could not be written whole");
  return kStatusNotFound;
}

// The first source that names a configuration file which reads completely wins; each try starts
// from the defaults, so nothing of a file that failed half-way is kept.
bool ReadConfiguration(config::Settings& settings, const char* argv0) {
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

}  // namespace

bool LoadDownloadSite(DownloadSite& site, const char* argv0) {
  const char* handoff = platform::GetEnvironment("LISTORA_HANDOFF");
  if (!ParseHandoff(handoff, site.handoff)) {
    console::Diagnose(std::string("LISTORA_HANDOFF=") + handoff +
                      " is none of X-Sendfile, X-Accel-Redirect:/LOCATION, stream; streaming");
  }
  if (!ReadConfiguration(site.settings, argv0)) {
    console::Diagnose("no configuration file could be read (LISTORA_INI, Listora.Ptr, "
                      "\\Listora.Ini)");
    return false;
  }
  const config::Settings& settings = site.settings;
  platform::ClearPathFailure();
  if (maxbase::ReadAreaTable(site.areas, settings.MAXPATH, settings.AREADATFILE,
                             settings.INCLUDECDROM != 0, settings.LISTPRIVBELOW,
                             settings.LISTKEYAREAS != 0) != 0) {
    console::DiagnoseMessage("the area file could not be read");
    return false;
  }
  return true;
}

int AnswerDownload(const DownloadSite& site, const DownloadRequest& request, platform::File& out) {
  const bool head = console::EqualsNoCase(request.method, "HEAD");
  if (!head && !console::EqualsNoCase(request.method, "GET")) {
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
  platform::File file = platform::OpenForRead(listed.localPath);
  platform::FileFacts facts;
  if (!file.IsOpen() || !file.Describe(facts) || !facts.regular) {
    const std::string host = platform::ResolvePath(listed.localPath);
    return NotFound(request, !head, out,
                    "listed file " + listed.localPath + " is no readable file at " + host);
  }
  if (!WriteListedFile(out, site.handoff, !head, listed.name,
                       platform::ResolvePath(listed.localPath), file, facts)) {
    console::Diagnose("200 " + LoggedRequest(request) + ": the answer could not be written whole");
  }
  return kStatusOk;
}

int RunGangway(int argc, char** argv) {
  // The answer goes to its own handle; messages of the shared readers stay off it.
  platform::File out = platform::DetachStandardOutput();
  if (!out.IsOpen()) {
    console::Diagnose("standard output cannot be written");
    return kExitStartupFailed;
  }
  const char* method = platform::GetEnvironment("REQUEST_METHOD");
  const char* uri = platform::GetEnvironment("REQUEST_URI");
  const DownloadRequest request{method != nullptr ? method : "", uri != nullptr ? uri : ""};
  auto site = std::make_unique<DownloadSite>();
  if (!LoadDownloadSite(*site, argc > 0 ? argv[0] : nullptr)) {
    NotFound(request, !console::EqualsNoCase(request.method, "HEAD"), out,
             "gangway cannot start");
    return kExitStartupFailed;
  }
  AnswerDownload(*site, request, out);
  return kExitAnswered;
}

}  // namespace download
