// The resident search's peer in bench/search/resident.sh: SQLite FTS5 over the same file names
// and descriptions, answering one page of 200 hits per request as a FastCGI program, with the
// database open and both statements prepared once per process. A request is either
//   q=<FTS5 MATCH expression>&o=<offset>   (a keyword query)
//   d=<YYYY-MM-DD>&o=<offset>              (the files from that date on, oldest first)
// and is answered with a small HTML page of one table row per hit (reference, name and
// description, HTML-escaped); with rows=full, with the rows of the sample templates' result page
// instead (the file's download link and name, its area's link and name, its size in bytes and
// as people read it, its date and its description), so that both servers write pages of the
// same size.
//   fts_peer DATABASE   (started by a FastCGI server, its listening socket on standard input)
// The database holds an FTS5 table f(ref UNINDEXED, name, desc, area UNINDEXED, size UNINDEXED,
// date UNINDEXED) and a table d(date, ref) indexed on date, whose rowids are those of f;
// resident.sh builds it.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/cgi/cgi.h"
#include "shared/escape/escape.h"

namespace {

constexpr char kKeywordStatement[] =
    "SELECT ref, name, desc, area, size, date FROM f WHERE f MATCH ? LIMIT 200 OFFSET ?";
constexpr char kDateStatement[] =
    "SELECT f.ref, f.name, f.desc, f.area, f.size, f.date FROM d CROSS JOIN f "
    "ON f.rowid = d.rowid WHERE d.date >= ? ORDER BY d.date, d.ref LIMIT 200 OFFSET ?";
enum Column { kRef, kName, kDesc, kArea, kSize, kDate };

struct Peer {
  sqlite3* database = nullptr;
  sqlite3_stmt* keyword = nullptr;
  sqlite3_stmt* date = nullptr;
  std::uint8_t identity[256];  // the file base's bytes are written as they are
  escape::CharRules rules{identity, true};
};

std::string_view Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text != nullptr ? std::string_view(text) : std::string_view();
}

void AppendColumn(std::string& page, sqlite3_stmt* statement, int column, const Peer& peer) {
  page += "<TD>";
  escape::AppendHtmlForms(page, Text(statement, column), peer.rules);
  page += "</TD>";
}

void AppendUrl(std::string& page, std::string_view text) {
  char encoded[256];
  page += escape::EncodeUrl(encoded, sizeof encoded, text);
}

// "12 KB", "980 B", "4.1 MB", as the result page shows a size.
void AppendReadableSize(std::string& page, std::int64_t size) {
  char text[32];
  if (size < 1024) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(size));
  } else if (size < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>(size / 1024));
  } else {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / (1024.0 * 1024.0));
  }
  page += text;
}

// One hit as a row of the sample templates' result page.
void AppendFullRow(std::string& page, sqlite3_stmt* statement, const Peer& peer) {
  const std::string_view name = Text(statement, kName);
  const std::string_view area = Text(statement, kArea);
  page += "<DIV CLASS=\"row\" ROLE=\"row\"><SPAN ROLE=\"cell\" CLASS=\"fn\"><A HREF=\"/download/";
  AppendUrl(page, area);
  page += '/';
  AppendUrl(page, name);
  page += "\">";
  escape::AppendHtmlForms(page, name, peer.rules);
  page.append(name.size() < 16 ? 16 - name.size() : 0, ' ');
  page += "</A></SPAN>\r\n<SPAN ROLE=\"cell\"><SPAN CLASS=\"lbl\">Area </SPAN><A HREF=\"/files/";
  AppendUrl(page, area);
  page += ".Html\">";
  escape::AppendHtmlForms(page, area, peer.rules);
  const std::int64_t size = sqlite3_column_int64(statement, kSize);
  page += "</A></SPAN><SPAN ROLE=\"cell\" CLASS=\"num\" TITLE=\"" + std::to_string(size) +
          " bytes\"><SPAN CLASS=\"lbl\">Size </SPAN>";
  AppendReadableSize(page, size);
  page += "</SPAN><SPAN ROLE=\"cell\" CLASS=\"date\"><SPAN CLASS=\"lbl\">Date </SPAN>";
  page += Text(statement, kDate);
  page += "</SPAN><SPAN ROLE=\"cell\" CLASS=\"desc\">";
  escape::AppendHtmlForms(page, Text(statement, kDesc), peer.rules);
  page += "\r\n</SPAN></DIV>\r\n";
}

// Runs the statement with the request's text and offset; the page, or the reason it failed.
std::string AnswerPage(const Peer& peer, sqlite3_stmt* statement, const char* text,
                       const char* offset, bool fullRows) {
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(statement, 2, offset != nullptr ? std::atoi(offset) : 0);
  std::string page = "<HTML><BODY><TABLE>\r\n";
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    if (fullRows) {
      AppendFullRow(page, statement, peer);
      continue;
    }
    page += "<TR>";
    for (int column = kRef; column <= kDesc; ++column) AppendColumn(page, statement, column, peer);
    page += "</TR>\r\n";
  }
  if (result != SQLITE_DONE) page += std::string("Error: ") + sqlite3_errmsg(peer.database);
  page += "</TABLE></BODY></HTML>\r\n";
  return page;
}

int Answer(const Peer& peer, const platform::RequestVariables& variables,
           const platform::ByteSink& response) {
  cgi::QueryPairs pairs{};
  const char* query = variables("QUERY_STRING");
  cgi::DecodeQueryString(pairs, query != nullptr ? query : "");
  cgi::WriteResponseHeader(response);
  const char* offset = cgi::FindQueryValue(pairs, "o");
  const char* rows = cgi::FindQueryValue(pairs, "rows");
  const bool fullRows = rows != nullptr && std::string_view(rows) == "full";
  if (const char* text = cgi::FindQueryValue(pairs, "q")) {
    response(AnswerPage(peer, peer.keyword, text, offset, fullRows));
  } else if (const char* date = cgi::FindQueryValue(pairs, "d")) {
    response(AnswerPage(peer, peer.date, date, offset, fullRows));
  } else {
    response("Error: no q or d in the query\r\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fts_peer DATABASE (under a FastCGI server)\n");
    return 2;
  }
  Peer peer;
  for (int i = 0; i < 256; ++i) peer.identity[i] = static_cast<std::uint8_t>(i);
  if (sqlite3_open_v2(argv[1], &peer.database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(peer.database, kKeywordStatement, -1, &peer.keyword, nullptr) !=
          SQLITE_OK ||
      sqlite3_prepare_v2(peer.database, kDateStatement, -1, &peer.date, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "fts_peer: %s: %s\n", argv[1], sqlite3_errmsg(peer.database));
    return 1;
  }
  const int code = platform::ServeRequests(
      [&peer](const platform::RequestVariables& variables, const platform::ByteSink& response,
              const platform::ByteSink&) { return Answer(peer, variables, response); });
  sqlite3_finalize(peer.keyword);
  sqlite3_finalize(peer.date);
  sqlite3_close(peer.database);
  return code;
}
