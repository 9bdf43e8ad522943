// The template engine: one operator template line at a time is expanded into the line buffer
// (variables, conditions) from the PageContext, the Settings, the AreaTable and the FileTable, and
// written with CR LF, or not at all when nothing is left of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/contents.h"
#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace tmpl {

inline constexpr int kLineBufferSize = 2048;
inline constexpr int kFileLinkPrefixSize = 160;  // 159 characters and the NUL

enum QueryKind : std::uint16_t { kNoQuery = 0, kKeywordQuery = 1, kDateQuery = 2 };
enum DateChoice : std::uint16_t { kDateEntry = 1, kLastWeek = 2, kLastMonth = 3 };

// The values of the page being written. The page writers and the search program fill it; the engine
// only reads it. Text fields point at texts owned elsewhere that outlive the page (nullptr: absent).
struct PageContext {
  const char* returnLinkPath = nullptr;
  const char* returnLinkTitle = nullptr;
  const char* pageName = nullptr;
  const char* pageDescription = nullptr;
  bool pageTextInUtf8 = false;  // name and description are a visitor's words in UTF-8
  char fileLinkPrefix[kFileLinkPrefixSize] = {};
  std::uint16_t pageFileCount = 0;
  std::uint32_t pageByteSum = 0;
  std::uint32_t totalFileCount = 0;
  std::uint32_t totalKilobytes = 0;
  std::uint16_t pageNumber = 0;
  std::uint16_t pageTotal = 0;
  std::uint16_t depth = 0;
  std::uint16_t siteIndex = 0;
  const char* searchText = nullptr;
  char FormDate[11] = {};  // YYYY-MM-DD
  std::uint16_t DateChoice = 0;
  bool moreResults = false;
  std::uint16_t queryKind = kNoQuery;
  platform::LocalDateTime now = {};
  std::uint32_t memberIndex = 0;  // the archive member an item line of a contents page shows
};

// Where the engine reads its values from. Bound once per process, before the first page.
struct TemplateSources {
  const config::Settings* settings = nullptr;
  const maxbase::AreaTable* areas = nullptr;
  const maxbase::FileTable* files = nullptr;
  const archives::Contents* contents = nullptr;  // the archive a contents page shows
};

void BindTemplateSources(const TemplateSources& sources);
// The process's one PageContext.
PageContext& Page();
// Clears the PageContext (numbers 0, texts absent, flags off) and stores the current date and time.
void ClearPageVariables();

// The process's one line buffer of kLineBufferSize bytes.
char* LineBuffer();
// Expands the line held in the line buffer, in place, for the given AreaTable and FileTable rows.
// Always succeeds; the result may be empty. Returns the line buffer.
char* ExpandTemplateLine(std::uint16_t areaIndex, std::uint16_t fileIndex);
// Expands `line` (no NUL in it; only its first kLineBufferSize - 1 characters count) into the line
// buffer as ExpandTemplateLine does, without first copying it into the line buffer. Returns the
// expanded text, held in the line buffer.
std::string_view ExpandTemplateText(std::string_view line, std::uint16_t areaIndex,
                                    std::uint16_t fileIndex);
// ExpandTemplateText into `buffer` of `bufferSize` bytes (kLineBufferSize unless a page needs
// longer lines) in place of the line buffer, so that a page can collect its lines without
// copying them; `line` does not overlap `buffer`.
std::string_view ExpandTemplateTextInto(std::string_view line, std::uint16_t areaIndex,
                                        std::uint16_t fileIndex, char* buffer,
                                        std::size_t bufferSize = kLineBufferSize);
// A template line taken apart into its text and tokens once, so that a line written for every
// file of a listing is not scanned and looked up again for each file. It points into the line and
// into the bound Settings' operator variables, which must stay as they are while it is used.
struct TemplateStep;
class PreparedLine {
 public:
  explicit PreparedLine(std::string_view line);  // only its first kLineBufferSize - 1 characters
  PreparedLine(PreparedLine&&) noexcept;
  PreparedLine& operator=(PreparedLine&&) noexcept;
  ~PreparedLine();

 private:
  friend std::string_view ExpandPreparedInto(const PreparedLine&, std::uint16_t, std::uint16_t,
                                             char*);
  std::vector<TemplateStep> steps_;
};

// Each line of a template list, prepared.
std::vector<PreparedLine> PrepareTemplateList(const std::vector<std::string>& lines);
// The line expanded as ExpandTemplateText expands the text it was prepared from, into the line
// buffer, or into `buffer` of kLineBufferSize bytes.
std::string_view ExpandPrepared(const PreparedLine& line, std::uint16_t areaIndex,
                                std::uint16_t fileIndex);
std::string_view ExpandPreparedInto(const PreparedLine& line, std::uint16_t areaIndex,
                                    std::uint16_t fileIndex, char* buffer);

// Copies the line into the line buffer, expands it and writes the non-empty result to the output.
// A failed write is kept by the output (File::WriteError) for whoever finishes the page.
void WriteTemplateLine(const char* line, std::uint16_t areaIndex, std::uint16_t fileIndex,
                       platform::File& output);
// Writes each line of a template list in order, as WriteTemplateLine does.
void WriteTemplateList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                       std::uint16_t fileIndex, platform::File& output);

// Appends the value of the operator variable `name` (any case, first match) to `out` unless
// suppressed; true when the name is defined.
bool LookupTemplateVar(const char* name, bool suppressed, std::string& out);

}  // namespace tmpl
