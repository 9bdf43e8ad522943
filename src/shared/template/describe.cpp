// FILEDESC: a file's description, wrapped into pieces of at most 70 characters so that long
// descriptions read well inside the listing's preformatted text. Pieces break at a space where
// there is one; the spaces between pieces are dropped.
#include <string>
#include <string_view>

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

void AppendPiece(const ExpansionRow& row, const std::string& text, std::size_t start,
                 std::size_t end, LineWriter& out) {
  char encoded[kPieceLimit + 3];
  out.Append(escape::EncodeHtml(encoded, kPieceLimit,
                                std::string_view(text).substr(start, end - start),
                                row.rules));
}

}  // namespace

void AppendWrappedDescription(const ExpansionRow& row, LineWriter& out) {
  if (!row.file.description) return;
  const std::string& text = *row.file.description;
  if (text.size() <= kWrapWidth) {
    AppendPiece(row, text, 0, text.size(), out);
    return;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = PieceEnd(text, start);
    AppendPiece(row, text, start, end, out);
    out.Append("\r\n");
    start = end;
    while (start < text.size() && text[start] == ' ') ++start;
  }
}

}  // namespace tmpl
