// Buffered page output over the engine's expansions.
#include "shared/template/page_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "shared/template/link.h"
#include "shared/template/sources.h"

namespace tmpl {

// The line room is raised to at least kLineBufferSize, whatever the caller asks for. With a
// capacity of 0 there is no buffer at all, so LineRoom and WriteText must both stay away from
// buffer_ in that case.
PageOutput::PageOutput(TemplateEngine& engine, platform::ByteSink sink, std::size_t capacity,
                       std::size_t lineRoom)
    : engine_(engine),
      sink_(std::move(sink)),
      buffer_(capacity > 0 ? new char[capacity] : nullptr),
      capacity_(capacity),
      lineRoom_(std::max<std::size_t>(lineRoom, kLineBufferSize)) {}

// The pointer is good only until the next write or flush, and used_ stays put until the caller
// adds the length it really wrote. With a capacity of 10000, a line room of 4000 and 7000 bytes
// used, 3000 are left, so the buffer is flushed and the line starts at its beginning.
char* PageOutput::LineRoom() {
  if (capacity_ < lineRoom_) return nullptr;
  if (capacity_ - used_ < lineRoom_) Flush();
  return buffer_.get() + used_;
}

void PageOutput::WriteTemplateLine(std::string_view line, std::uint16_t areaIndex,
                                   std::uint16_t fileIndex) {
  line = line.substr(0, kLineBufferSize - 1);
  if (char* room = LineRoom()) {
    used_ += ExpandTemplateLineInto(engine_, line, areaIndex, fileIndex, room, lineRoom_).size();
  } else {
    WriteText(ExpandTemplateLine(engine_, line, areaIndex, fileIndex));
  }
}

void PageOutput::WriteTemplateList(const std::vector<std::string>& lines, std::uint16_t areaIndex,
                                   std::uint16_t fileIndex) {
  for (const std::string& line : lines) WriteTemplateLine(line, areaIndex, fileIndex);
}

void PageOutput::WritePreparedList(const std::vector<PreparedLine>& lines,
                                   std::uint16_t areaIndex, std::uint16_t fileIndex) {
  for (const PreparedLine& line : lines) {
    if (char* room = LineRoom()) {
      used_ += ExpandPreparedInto(engine_, line, areaIndex, fileIndex, room, lineRoom_).size();
    } else {
      WriteText(ExpandPrepared(engine_, line, areaIndex, fileIndex));
    }
  }
}

// With a capacity of 100 and 60 bytes used, a text of 50 flushes the 60 and is then copied to the
// front. A text of 150 goes straight to the sink, after the flush so that the output keeps its
// order.
void PageOutput::WriteText(std::string_view text) {
  if (text.empty()) return;
  if (used_ + text.size() > capacity_) Flush();
  if (text.size() > capacity_) {
    sink_(text);
    return;
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void PageOutput::Flush() {
  if (used_ > 0) sink_(std::string_view(buffer_.get(), used_));
  used_ = 0;
}

namespace {

// The list number is a plain index into the templates: a page kind's header list, plus 1 for its
// items, plus 2 for its footer.
const std::vector<std::string>& ListOf(PageOutput& output, int list) {
  return SettingsOf(output.Engine().sources).templates[list];
}

}  // namespace

void WritePageStart(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex) {
  WritePageStart(output, ListOf(output, header), areaIndex);
}

void WritePageEnd(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex) {
  WritePageEnd(output, ListOf(output, header + 2), areaIndex);
}

void WritePageStart(PageOutput& output, const std::vector<std::string>& headerLines,
                    std::uint16_t areaIndex) {
  output.WriteTemplateLine("%DOCSTART%", areaIndex, 0);
  output.WriteTemplateList(headerLines, areaIndex, 0);
}

void WritePageEnd(PageOutput& output, const std::vector<std::string>& footerLines,
                  std::uint16_t areaIndex) {
  output.WriteTemplateList(footerLines, areaIndex, 0);
  output.WriteTemplateLine("%DOCEND%", areaIndex, 0);
}

void WritePageItem(PageOutput& output, config::TemplateList header, std::uint16_t areaIndex,
                   std::uint16_t fileIndex) {
  output.WriteTemplateList(ListOf(output, header + 1), areaIndex, fileIndex);
}

FoundFiles::FoundFiles(PageOutput& output, maxbase::FileTable& rows)
    : output_(output),
      rows_(rows),
      ownLines_(PrepareTemplateList(output.Engine(), ListOf(output, config::kFindHeader + 1))),
      itemLines_(ownLines_) {}

FoundFiles::FoundFiles(PageOutput& output, maxbase::FileTable& rows,
                       const std::vector<PreparedLine>& itemLines)
    : output_(output), rows_(rows), itemLines_(itemLines) {}

void FoundFiles::Write(std::uint16_t areaNumber, maxbase::FileEntry file) {
  TemplateEngine& engine = output_.Engine();
  maxbase::FileEntry& row = rows_.rows[0];
  row = std::move(file);
  PageContext& page = engine.page;
  BuildFileLinkPrefix(SettingsOf(engine.sources), AreaRow(engine, areaNumber), page.fileLinkPrefix);
  ++page.pageFileCount;
  page.pageByteSum += row.size;
  output_.WritePreparedList(itemLines_, areaNumber, 0);
  row.description.reset();
}

}  // namespace tmpl
