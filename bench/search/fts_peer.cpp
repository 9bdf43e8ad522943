// The resident search's peer in bench/search/resident.sh: SQLite FTS5 over the same file names
// and descriptions, answering one page of 200 hits per request as a FastCGI program, with the
// database open and both statements prepared once per process. A request is either
//   q=<FTS5 MATCH expression>&o=<offset>   (a keyword query)
//   d=<YYYY-MM-DD>&o=<offset>              (the files from that date on, oldest first)
// and is answered with a small HTML page of one table row per hit (reference, name and
// description, HTML-escaped).
//   fts_peer DATABASE   (started by a FastCGI server, its listening socket on standard input)
// The database holds an FTS5 table f(ref UNINDEXED, name, desc) and a table d(date, ref) indexed
// on date, whose rowids are those of f; resident.sh builds it.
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
    "SELECT ref, name, desc FROM f WHERE f MATCH ? LIMIT 200 OFFSET ?";
constexpr char kDateStatement[] =
    "SELECT f.ref, f.name, f.desc FROM d CROSS JOIN f ON f.rowid = d.rowid WHERE d.date >= ? "
    "ORDER BY d.date, d.ref LIMIT 200 OFFSET ?";

struct Peer {
  sqlite3* database = nullptr;
  sqlite3_stmt* keyword = nullptr;
  sqlite3_stmt* date = nullptr;
  std::uint8_t identity[256];  // the file base's bytes are written as they are
  escape::CharRules rules{identity, true};
};

void AppendColumn(std::string& page, sqlite3_stmt* statement, int column, const Peer& peer) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  page += "<TD>";
  if (text != nullptr) escape::AppendHtmlForms(page, text, peer.rules);
  page += "</TD>";
}

// Runs the statement with the request's text and offset; the page, or the reason it failed.
std::string AnswerPage(const Peer& peer, sqlite3_stmt* statement, const char* text,
                       const char* offset) {
  sqlite3_reset(statement);
  sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(statement, 2, offset != nullptr ? std::atoi(offset) : 0);
  std::string page = "<HTML><BODY><TABLE>\r\n";
  int result = SQLITE_ROW;
  while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
    page += "<TR>";
    for (int column = 0; column < 3; ++column) AppendColumn(page, statement, column, peer);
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
  if (const char* text = cgi::FindQueryValue(pairs, "q")) {
    response(AnswerPage(peer, peer.keyword, text, offset));
  } else if (const char* date = cgi::FindQueryValue(pairs, "d")) {
    response(AnswerPage(peer, peer.date, date, offset));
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
