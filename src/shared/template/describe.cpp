// FILEDESC: a file's description, wrapped into pieces of at most 70 characters so that long
// descriptions read well inside the listing's preformatted text. Pieces break at a space where
// there is one; the spaces between pieces are dropped. FILEDESCMARKED writes the same pieces with
// the words a result row marks in <MARK>, and FILENAMEMARKED the name so.
#include <algorithm>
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

// The HTML text of `text` from `start` to `end`, each part of it that a span covers inside
// <MARK>; empty when every byte is dropped.
std::string MarkedHtml(const ExpansionRow& row, std::string_view text, std::size_t start,
                       std::size_t end, const std::vector<TextSpan>& spans) {
  std::string html;
  std::size_t at = start;
  for (const TextSpan& span : spans) {
    const std::size_t begin = std::max(span.begin, at);
    const std::size_t stop = std::min(span.end, end);
    if (begin >= stop) continue;
    escape::AppendHtmlForms(html, text.substr(at, begin - at), row.rules);
    std::string marked;
    escape::AppendHtmlForms(marked, text.substr(begin, stop - begin), row.rules);
    if (!marked.empty()) html += "<MARK>" + marked + "</MARK>";
    at = stop;
  }
  escape::AppendHtmlForms(html, text.substr(at, end - at), row.rules);
  return html;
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
  std::vector<TextSpan> spans;
  row.page.markDescription(text, spans);
  ForEachPiece(text, out, [&](std::size_t start, std::size_t end) {
    // A piece ends at its first NUL, as the encoder reads it.
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    const std::size_t nul = piece.find('\0');
    if (nul != std::string_view::npos) end = start + nul;
    const std::string html = MarkedHtml(row, text, start, end, spans);
    if (html.empty()) {
      AppendPiece(row, piece, out);  // what is left of it reads as an empty piece does
    } else {
      out.Append(html);
    }
  });
}

void AppendMarkedName(const ExpansionRow& row, std::string_view name, std::size_t columns,
                      LineWriter& out) {
  std::vector<TextSpan> spans;
  if (row.page.markName) row.page.markName(name, spans);
  out.Append(MarkedHtml(row, name, 0, name.size(), spans));
  if (name.size() < columns) out.Append(std::string(columns - name.size(), ' '));
}

}  // namespace tmpl
