// The template engine: one operator template line at a time is expanded into the line buffer
// (variables, conditions) from the PageContext, the Settings, the AreaTable and the FileTable (and
// on a contents page the archive's Contents), and written with CR LF, or not at all when nothing
// is left of it. All of it lives in a
// TemplateEngine that a run or a request owns: two engines share nothing, and nothing of one
// outlives its owner.
//
// Results: nothing in the template engine fails: a line that does not fit is cut, a name that is
// not known stays text, a row that is not there reads as an empty row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/contents.h"
#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/escape/escape.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"

namespace tmpl {

inline constexpr int kLineBufferSize = 2048;
inline constexpr int kFileLinkPrefixSize = 160;  // 159 characters and the NUL

enum QueryKind : std::uint16_t { kNoQuery = 0, kKeywordQuery = 1, kDateQuery = 2 };
// The values of PageContext::DateChoice: which date the search form shows as chosen.
enum DateChoiceValue : std::uint16_t { kDateEntry = 1, kLastWeek = 2, kLastMonth = 3 };

// A part of a text, from byte `begin` up to `end`.
struct TextSpan {
  std::size_t begin;
  std::size_t end;
};

// The spans of `text` that a result row marks, in order and without overlap; they stay valid
// until the marker is called again, so that a marker can keep their storage from row to row.
using WordMarker = std::function<std::span<const TextSpan>(std::string_view text)>;

// The values of the page being written. The page writers and the search program fill it; the
// engine only reads it. It owns its texts, so a page writer need keep nothing alive for it; an
// empty text is an absent one.
struct PageContext {
  std::string returnLinkPath;
  std::string returnLinkTitle;
  std::string pageName;
  std::string pageDescription;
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
  std::string searchText;
  char FormDate[11] = {};  // YYYY-MM-DD
  std::uint16_t DateChoice = 0;
  bool moreResults = false;
  std::uint16_t queryKind = kNoQuery;
  platform::LocalDateTime now = {};
  std::uint32_t memberIndex = 0;  // the archive member an item line of a contents page shows
  // What a result page tells the visitor about its request (SEARCHMESSAGE): plain text that may
  // quote the visitor's words (in UTF-8 when noticeInUtf8), followed by a link when noticeLink is
  // set. Empty on every other page.
  std::string notice;
  bool noticeInUtf8 = false;
  std::string noticeLink;
  std::string noticeLinkText;
  // The result pages known to exist (FINDPAGELINKS): 0 while the last one is not known.
  std::uint16_t pageCount = 0;
  // The words a result row marks in a file's name and in its description (FILENAMEMARKED,
  // FILEDESCMARKED); unset, nothing is marked.
  WordMarker markName;
  WordMarker markDescription;
};

// Where the engine reads its values from; each must outlive the engine's use of it. Rows that do
// not exist (an index past the end of a table, or no table) read as empty rows, and missing
// Settings as the built-in empty ones, so that every variable still expands to something
// well-formed.
struct TemplateSources {
  const config::Settings* settings = nullptr;
  const maxbase::AreaTable* areas = nullptr;
  const maxbase::FileTable* files = nullptr;
  const archives::Contents* contents = nullptr;  // the archive a contents page shows
};

struct TemplateStep;

// The state of one engine: what it reads, the page being written and the line buffer, with the
// working storage of an expansion.
struct TemplateEngine {
  explicit TemplateEngine(const TemplateSources& boundSources);
  TemplateEngine(const TemplateEngine&) = delete;
  TemplateEngine& operator=(const TemplateEngine&) = delete;
  ~TemplateEngine();

  TemplateSources sources;
  PageContext page;
  char lineBuffer[kLineBufferSize] = {};
  // The steps of the line being expanded, reused from line to line, and the copy of a line that
  // is read from the line buffer itself.
  std::vector<TemplateStep> steps;
  char inputCopy[kLineBufferSize];
  // The empty rows that stand in for those the sources do not have.
  const maxbase::AreaEntry noArea{};
  const maxbase::FileEntry noFile{};
  const archives::Contents noArchive{};
  const archives::Member noMember{};
};

// How the pages of these Settings write the BBS's bytes (CharMap, CHARALLOWHIBIT, CHARSET).
escape::CharRules PageCharRules(const config::Settings& settings);

// Clears the PageContext (numbers 0, texts absent, flags off) and stores the current date and time.
void ClearPageVariables(TemplateEngine& engine);

// Expands `line` (no NUL in it; only its first kLineBufferSize - 1 characters count) for the
// AreaTable and FileTable rows into the line buffer, which may hold the line itself. Always
// succeeds; the result may be empty. Returns the expanded text, held in the line buffer.
std::string_view ExpandTemplateLine(TemplateEngine& engine, std::string_view line,
                                    std::uint16_t areaIndex, std::uint16_t fileIndex);

// A template line taken apart into its text and tokens once, so that a line written for every
// file of a listing is not scanned and looked up again for each file. It points into the line and
// into the engine's Settings' operator variables, which must stay as they are while it is used.
class PreparedLine {
 public:
  // Only the line's first kLineBufferSize - 1 characters count.
  PreparedLine(const TemplateEngine& engine, std::string_view line);
  PreparedLine(PreparedLine&&) noexcept;
  ~PreparedLine();

  const std::vector<TemplateStep>& Steps() const { return steps_; }

 private:
  std::vector<TemplateStep> steps_;
};

// Each line of a template list, prepared.
std::vector<PreparedLine> PrepareTemplateList(const TemplateEngine& engine,
                                              const std::vector<std::string>& lines);
// The line expanded into the line buffer as ExpandTemplateLine expands the text it was prepared
// from.
std::string_view ExpandPrepared(TemplateEngine& engine, const PreparedLine& line,
                                std::uint16_t areaIndex, std::uint16_t fileIndex);

// Appends the value of the operator variable `name` (any case, first match) to `out` unless
// suppressed; true when the name is defined.
bool LookupTemplateVar(const TemplateEngine& engine, const char* name, bool suppressed,
                       std::string& out);

}  // namespace tmpl
