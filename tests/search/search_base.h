// The BBS that the search tests query: keyword cases in one area, a hidden area, and enough games
// of one date for three result pages.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bbs_site.h"
#include "run_program.h"

namespace searchtest {

inline constexpr int kGames = 450;

inline std::string GameName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "G%04d.ZIP", number);
  return name;
}

// Area 0 holds the keyword cases (file numbers follow the names: ARJ.EXE 0 ... ZIPPER.ZIP 6),
// area 1 is above LISTPRIVBELOW and never indexed, area 2 holds 450 games of 2001-01-01.
inline mkbbs::Bbs SearchBase() {
  using testsupport::MakeFile;
  mkbbs::AreaSpec archive;
  archive.name = "archive";
  archive.downloadPath = "C:\\MAX\\FILE\\ARCHIVE";
  archive.files = {
      MakeFile("ARJ.EXE", "ARJ archiver for dos", 1999, 1, 5),
      MakeFile("FOOBAR.TXT", "foo bar notes", 1999, 1, 4),
      MakeFile("PKZIP.ZIP", "ZIP archiver for dos", 1999, 5, 7),
      MakeFile("RAY.ZIP", "ray tracer", 1998, 6, 1),
      MakeFile("X-RAY", "viewer", 1998, 12, 31),
      MakeFile("ZIP32.ZIP", "zip32 tool for dos", 2000, 1, 1),
      MakeFile("ZIPPER.ZIP", "zipper", 2000, 2, 1),
  };
  mkbbs::AreaSpec hidden;
  hidden.name = "hidden";
  hidden.access = "Sysop";
  hidden.downloadPath = "C:\\MAX\\FILE\\HIDDEN";
  hidden.files = {MakeFile("ZIPHIDE.ZIP", "zip game", 2001, 1, 1)};
  mkbbs::AreaSpec games;
  games.name = "games";
  games.downloadPath = "C:\\MAX\\FILE\\GAMES";
  for (int i = 0; i < kGames; ++i) games.files.push_back(MakeFile(GameName(i), "game", 2001, 1, 1));
  mkbbs::Bbs bbs;
  bbs.areas = {archive, hidden, games};
  return bbs;
}

// The header of an answer of the sample configuration, whose pages are in UTF-8.
inline constexpr char kSampleHeader[] =
    "Content-type: text/html; charset=utf-8\r\nPragma: no-cache\r\n\r\n";

// The answer without the CGI status lines in front of its header ("Status: 404 Not Found",
// "Allow: GET, HEAD"), which an answer of 200 does not have.
inline std::string WithoutStatus(std::string answer) {
  while (answer.rfind("Status: ", 0) == 0 || answer.rfind("Allow: ", 0) == 0) {
    answer.erase(0, answer.find("\r\n") + 2);
  }
  return answer;
}

// The sample templates' page names the minute it was searched; a request answered twice may
// straddle a minute.
inline std::string WithoutMinute(std::string page) {
  constexpr std::string_view kStamp = "Searched ";
  constexpr std::size_t kMinuteLength = 16;  // "2024-03-10 12:00"
  const std::size_t at = page.find(kStamp);
  if (at != std::string::npos) page.replace(at + kStamp.size(), kMinuteLength, "(minute)");
  return page;
}

// The answer of a CGI search process of its own to a request's variables (REQUEST_METHOD,
// QUERY_STRING; those it does not name are unset) in `environment`, the minute left out.
inline std::string CgiAnswer(const std::map<std::string, std::string>& environment,
                             const std::string& workDir,
                             const std::map<std::string, std::string>& variables) {
  std::map<std::string, std::string> env = environment;
  std::vector<std::string> unset;
  for (const char* name : {"REQUEST_METHOD", "QUERY_STRING"}) {
    if (variables.contains(name)) {
      env[name] = variables.at(name);
    } else {
      unset.emplace_back(name);
    }
  }
  return WithoutMinute(testsupport::RunProgram(SORVIND_PROGRAM, {}, env, unset, workDir).output);
}

}  // namespace searchtest
