// A page on its way out: each template line expanded by the page's TemplateEngine and collected
// in a buffer, then handed to the page's destination (a page file, standard output, a server's
// stream) a buffer at a time, so that a listing page costs a few writes rather than one per line.
//
// Results: writing reports nothing; the destination keeps a failed write (File::WriteError) for
// whoever finishes the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/maxbase/file_table.h"
#include "shared/template/template.h"

namespace tmpl {

class PageOutput {
 public:
  // Lines are expanded by `engine` and collected in a buffer of `capacity` bytes (0: each line
  // is handed on at once); the engine must outlive the output. A buffer with room for
  // `lineRoom` bytes takes the lines straight from the engine, each with room for that much
  // text; a smaller one takes copies from the line buffer. A page whose lines may hold more
  // than a line buffer's worth (a contents page's description) asks for more room.
  PageOutput(TemplateEngine& engine, platform::ByteSink sink, std::size_t capacity,
             std::size_t lineRoom = kLineBufferSize);
  PageOutput(const PageOutput&) = delete;
  PageOutput& operator=(const PageOutput&) = delete;
  ~PageOutput() { Flush(); }

  TemplateEngine& Engine() { return engine_; }

  // Expands one template line for the AreaTable and FileTable rows and adds what is left of it;
  // only its first kLineBufferSize - 1 characters count.
  void WriteTemplateLine(std::string_view line, std::uint16_t areaIndex, std::uint16_t fileIndex);
  // Each line of a template list in order, as WriteTemplateLine.
  void WriteTemplateList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                         std::uint16_t fileIndex);
  // As WriteTemplateList, for lines prepared once for many rows.
  void WritePreparedList(const std::vector<PreparedLine>& lines, std::uint16_t areaIndex,
                         std::uint16_t fileIndex);
  // Adds fixed text as it is, without the template engine.
  void WriteText(std::string_view text);
  // Hands on what is collected.
  void Flush();

 private:
  // Where the next line is expanded straight into the buffer (handed on first when the room of
  // a line is not left), or nullptr when the buffer is too small for that.
  char* LineRoom();

  TemplateEngine& engine_;
  platform::ByteSink sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  std::size_t lineRoom_;
  std::size_t used_ = 0;
};

// ---- The skeleton every page shares ----------------------------------------------------------
//
// A page is "%DOCSTART%", the header list, the items, the footer list and "%DOCEND%". The lists
// are those of one page kind, named by its header list: kAreaHeader, kFileHeader, kSiteHeader or
// kFindHeader; the item list and the footer list follow it.

// "%DOCSTART%" and the header list, for the area row and file row 0.
void WritePageStart(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex = 0);
// The footer list and "%DOCEND%", for the area row and file row 0.
void WritePageEnd(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex = 0);
// The same around lines of a layout of the program's own, which are not among the Settings.
void WritePageStart(PageOutput& output, const std::vector<std::string>& headerLines,
                    std::uint16_t areaIndex);
void WritePageEnd(PageOutput& output, const std::vector<std::string>& footerLines,
                  std::uint16_t areaIndex);
// The item list of the page kind, for the area and file rows.
void WritePageItem(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex,
                   std::uint16_t fileIndex);

// The files found for one page, as search hits or new files, each written in the find item
// lines, which are taken apart once for the page: a file becomes row 0 of `rows`, the FileTable
// that the engine reads, with the download link prefix of its area and one more file with its
// bytes on the page; its description is dropped after the lines, so that the footer (also
// expanded with row 0) never shows it. The output's settings must stay as they are meanwhile.
class FoundFiles {
 public:
  FoundFiles(PageOutput& output, maxbase::FileTable& rows);
  // With the find item lines prepared already (for the output's settings), which must outlive it.
  FoundFiles(PageOutput& output, maxbase::FileTable& rows,
             const std::vector<PreparedLine>& itemLines);
  void Write(std::uint16_t areaNumber, maxbase::FileEntry file);

 private:
  PageOutput& output_;
  maxbase::FileTable& rows_;
  std::vector<PreparedLine> ownLines_;  // the item lines, when they were not given
  const std::vector<PreparedLine>& itemLines_;
};

}  // namespace tmpl
