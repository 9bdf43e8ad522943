#include "generator/page_file.h"

#include <vector>

#include "generator/run_state.h"
#include "shared/console/console.h"
#include "shared/console/text.h"

namespace generator {

std::string PageFilePath(std::string_view baseName, std::string_view suffix) {
  const config::Settings& settings = Settings();
  std::string path = settings.HTMLPATH;
  path.append(baseName).append(suffix).append(".").append(settings.HTMLEXTENSION);
  return path;
}

platform::File CreatePageFile(const std::string& path) {
  platform::File file = platform::CreateOrReplace(path);
  if (!file.IsOpen()) {
    console::ConsolePrint(console::kStandardOutput, "\aERROR: opening output file %s\r\n",
                          path.c_str());
  }
  return file;
}

void PrintProgress(const char* verb, unsigned long number, const std::string& path) {
  if (Run().QuietMode) return;
  // TitleCase works in place; the caller's path stays as it is.
  std::vector<char> shown(path.begin(), path.end());
  shown.push_back('\0');
  console::ConsolePrint(console::kStandardOutput, "%04lu %-8s %-60s\r", number, verb,
                        console::TitleCase(shown.data()));
}

void CountWrittenPage(const std::string& path) {
  ++Run().PageCount;
  PrintProgress("Writing", Run().PageCount, path);
}

}  // namespace generator
