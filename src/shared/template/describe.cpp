// FILEDESC: a file's description, wrapped into pieces of at most 70 characters so that long
// descriptions read well inside the listing's preformatted text. Pieces break at a space where
// there is one; the spaces between pieces are dropped. FILEDESCMARKED writes the same pieces with
// the words a result row marks in <MARK>, and FILENAMEMARKED the name so.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shared/template/catalogue.h"
#include "shared/escape/escape.h"

namespace tmpl {
namespace {

constexpr std::size_t kWrapWidth = 70;
constexpr std::uint16_t kPieceLimit = 700;

// End of the piece that starts at `start`: the whole rest when it fits; else the space at the
// wrap width, or the last space after `start` before it, or the wrap width itself.
std::size_t PieceEnd(const std::string& text, std::size_t start) {
  std::size_t limit = start + kWrapWidth;
  if (limit >= text.size()) return text.size();
  if (text[limit] == ' ') return limit;
  for (std::size_t i = limit - 1; i > start; --i) {
    if (text[i] == ' ') return i;
  }
  return limit;
}

void AppendPiece(const ExpansionRow& row, std::string_view piece, LineWriter& out) {
  char encoded[kPieceLimit + 3];
  out.Append(escape::EncodeHtml(encoded, kPieceLimit, piece, row.rules));
}

constexpr std::string_view kMarkOpen = "<MARK>";
constexpr std::string_view kMarkClose = "</MARK>";
// Room for the HTML of a piece or a name with marks: every byte in its longest form, and a mark
// around each byte at most (the spans are not empty and do not overlap).
constexpr std::size_t kMarkedRoom = escape::kMaxEntityLength * (kWrapWidth + 1) +
                                    (kMarkOpen.size() + kMarkClose.size()) * kWrapWidth;

// The HTML text of `text` from `start` to `end` (at most kWrapWidth bytes), each part of it that
// a span covers inside <MARK>, written into `html` (kMarkedRoom bytes); empty when every byte is
// dropped.
std::string_view MarkedHtml(const ExpansionRow& row, std::string_view text, std::size_t start,
                            std::size_t end, std::span<const TextSpan> spans, char* html) {
  char* out = html;
  std::size_t at = start;
  for (const TextSpan& span : spans) {
    const std::size_t begin = std::max(span.begin, at);
    const std::size_t stop = std::min(span.end, end);
    if (begin >= stop) continue;
    out = escape::WriteHtmlForms(out, text.substr(at, begin - at), row.rules);
    char* const marked = out + kMarkOpen.size();
    char* const markedEnd =
        escape::WriteHtmlForms(marked, text.substr(begin, stop - begin), row.rules);
    if (markedEnd != marked) {
      std::memcpy(out, kMarkOpen.data(), kMarkOpen.size());
      std::memcpy(markedEnd, kMarkClose.data(), kMarkClose.size());
      out = markedEnd + kMarkClose.size();
    }
    at = stop;
  }
  out = escape::WriteHtmlForms(out, text.substr(at, end - at), row.rules);
  return std::string_view(html, static_cast<std::size_t>(out - html));
}

// Calls `write` for each piece of the description, the CR LF pairs between them written here.
template <typename WritePiece>
void ForEachPiece(const std::string& text, LineWriter& out, WritePiece write) {
  if (text.size() <= kWrapWidth) {
    write(0, text.size());
    return;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = PieceEnd(text, start);
    write(start, end);
    out.Append("\r\n");
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
}

}  // namespace

void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out) {
  if (!row.file.description) return;
  const std::string& text = *row.file.description;
  ForEachPiece(text, out, [&](std::size_t start, std::size_t end) {
    AppendPiece(row, std::string_view(text).substr(start, end - start), out);
  });
}

void AppendMarkedDescription(const ExpansionRow& row, LineWriter& out) {
  if (!row.file.description) return;
  if (!row.page.markDescription) {
    AppendWrappedDescription(row, out);
    return;
  }
  const std::string& text = *row.file.description;
  const std::span<const TextSpan> spans = row.page.markDescription(text);
  char html[kMarkedRoom];
  ForEachPiece(text, out, [&](std::size_t start, std::size_t end) {
    // A piece ends at its first NUL, as the encoder reads it.
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    const std::size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) end = start + nul;
    const std::string_view marked = MarkedHtml(row, text, start, end, spans, html);
    if (marked.empty()) {
      AppendPiece(row, piece, out);  // what is left of it reads as an empty piece does
    } else {
      out.Append(marked);
    }
  });
}

void AppendMarkedName(const ExpansionRow& row, std::string_view name, std::size_t columns,
                      LineWriter& out) {
  std::span<const TextSpan> spans;
  if (row.page.markName) spans = row.page.markName(name);
  char html[kMarkedRoom];
  out.Append(MarkedHtml(row, name, 0, std::min(name.size(), kWrapWidth), spans, html));
  for (std::size_t column = name.size(); column < columns; ++column) out.AppendChar(' ');
}

}  // namespace tmpl
