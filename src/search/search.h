// Sorvind, the search program: started by a web server once per request (CGI, method GET), it
// reads the same configuration and area data as the generator, answers a keyword query or a
// new-file query over the generator's index files and writes one result page after the response
// header. Everything it writes after the header is the response body, messages included.
#pragma once

#include <cstdint>
#include <string>

#include "generator/page_file.h"
#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace search {

inline constexpr const char* kProgramName = "Sorvind";
inline constexpr std::uint32_t kResultsPerPage = 200;
// The request texts kept for the page: 127 characters and the NUL.
inline constexpr int kRequestTextSize = 128;

inline constexpr int kExitAnswered = 0;
inline constexpr int kExitStartupFailed = 1;

// The process's state: its configuration, the area table, FileTable row 0 through which the
// templates see a hit, the texts the PageContext points at, and the page being written.
struct SearchState {
  config::Settings settings;
  maxbase::AreaTable areas;
  maxbase::FileTable files;
  char searchText[kRequestTextSize] = {};
  char dateText[kRequestTextSize] = {};
  std::string returnLinkPath;
  std::string pageName;
  std::string pageDescription;
  generator::PageOutput* output = nullptr;  // set once the response header is written
};

SearchState& State();

// Adds fixed text to the response body, in order with the template lines.
void WriteBodyText(const char* text);

// Answers the request of this process; returns the exit code.
int RunSearch(int argc, char** argv);

}  // namespace search
