#include "generator/page_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shared/console/console.h"
#include "shared/console/text.h"

namespace generator {
namespace {

// Pages go straight into HTMLPATH: a name from the area file with a separator in it would put
// its page in another folder, or outside the output folder, so such a page is not created.
bool IsPlainPageName(const config::Settings& settings, const std::string& path) {
  const std::size_t folderLength = std::min(std::strlen(settings.HTMLPATH), path.size());
  const std::string_view name = std::string_view(path).substr(folderLength);
  return std::none_of(name.begin(), name.end(), platform::IsSeparator);
}

}  // namespace

platform::Replacement StartPageFile(platform::FolderNames& names, const config::Settings& settings,
                                    const std::string& path) {
  if (!IsPlainPageName(settings, path)) return platform::Replacement();
  return platform::Replacement(names, path);
}

void CountPage(RunState& state, const std::string& path) {
  ++state.PageCount;
  PrintProgress(state, "Writing", state.PageCount, path);
}

void ReportPageNotCreated(RunState& state, const std::string& path,
                          const platform::PathFailure& failure) {
  ++state.WriteFailures;
  console::PrintMessage(console::kStandardOutput, "\aERROR: opening output file " + path + "\r\n",
                        failure);
}

void ReportPageNotWritten(RunState& state, const std::string& path,
                          const platform::PathFailure& failure, bool counted) {
  ++state.WriteFailures;
  if (counted) --state.PageCount;
  console::PrintMessage(console::kStandardOutput, "\aERROR: writing output file " + path + "\r\n",
                        failure);
}

std::string PageFilePath(const config::Settings& settings, std::string_view baseName,
                         std::string_view suffix) {
  std::string path = settings.HTMLPATH;
  path.append(baseName).append(suffix).append(".").append(settings.HTMLEXTENSION);
  return path;
}

PageFile::PageFile(GeneratorRun& run, const std::string& path, std::size_t capacity)
    : run_(run),
      path_(path),
      file_(StartPageFile(run.names, run.settings, path)),
      output_(run.engine, platform::FileSink(file_.file()), file_.IsOpen() ? capacity : 0) {
  if (!file_.IsOpen()) ReportPageNotCreated(run_.state, path, file_.Failure());
}

void PageFile::Count() {
  CountPage(run_.state, path_);
  counted_ = true;
}

bool PageFile::Finish() {
  output_.Flush();
  if (file_.Commit()) return true;
  ReportPageNotWritten(run_.state, path_, file_.Failure(), counted_);
  return false;
}

void PrintProgress(const RunState& state, const char* verb, unsigned long number,
                   const std::string& path) {
  if (state.QuietMode) return;
  // TitleCase works in place; the caller's path stays as it is. The verb is padded to the width
  // of "Checking", so that "Writing" is followed by two spaces.
  std::vector<char> shown(path.begin(), path.end());
  shown.push_back('\0');
  console::ConsolePrint(console::kStandardOutput, "%04lu %-8s %-60s\r", number, verb,
                        console::TitleCase(shown.data()));
}

}  // namespace generator
