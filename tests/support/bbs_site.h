// A BBS and its web folder in a temporary directory, for whole-program tests of the generator and
// the search program: the file base is written with the mkbbs writer, the programs run as real
// processes with the drive letters C: (the BBS) and W: (the web folder) mapped into the directory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"
#include "mkbbs/writer.h"

namespace testsupport {

// One index entry as the search program sees it.
using IndexEntry = std::pair<std::string, std::int32_t>;

class BbsSite {
 public:
  // The configuration lines (the [LISTORA] header and MAXPATH, HTMLPATH are added in front).
  explicit BbsSite(const std::string& configLines);

  const std::string& root() const { return dir_.path(); }
  std::string web() const { return root() + "/web"; }
  const std::string& configPath() const { return config_; }
  std::map<std::string, std::string> Environment() const;

  // Writes the base (FAREA.DAT and every area's database); false when it cannot.
  bool WriteBase(const mkbbs::Bbs& bbs) const;
  // Runs the generator with the switches and this site's configuration.
  ProgramResult Listora(std::vector<std::string> switches = {}) const;
  // The same under libfaketime with the clock set to `when`; `extra` is added to the environment.
  ProgramResult ListoraAt(const std::string& when, std::vector<std::string> switches = {},
                          const std::map<std::string, std::string>& extra = {}) const;
  // Answers one GET request with the search program; `extra` is added to the environment.
  ProgramResult Sorvind(const std::string& query,
                        const std::map<std::string, std::string>& extra = {}) const;
  // The same under libfaketime with the clock set to `when` ("2000-01-03 12:00:00").
  ProgramResult SorvindAt(const std::string& when, const std::string& query) const;
  // Every entry of an index file in the web folder, in index order.
  std::vector<IndexEntry> ReadIndex(const std::string& name) const;
  // The keys that end a leaf of the index while the next leaf starts with another key: where a
  // walk that knows a leaf's keys must read the key again.
  std::vector<std::string> KeysEndingLeaves(const std::string& name) const;

 private:
  TempDir dir_;
  std::string config_;
};

// Builds a file record with a packed date.
mkbbs::FileSpec MakeFile(const std::string& name, const std::string& description, int year = 1999,
                         int month = 1, int day = 1, std::uint32_t size = 1000);
// A division's begin row (named, "Division <name>" its description) or end row (no name).
mkbbs::AreaSpec Division(mkbbs::EntryKind kind, const std::string& name = "",
                         const std::string& access = "Normal");

}  // namespace testsupport
