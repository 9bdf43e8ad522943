// Runs of the real generator with several threads compared with runs of one thread, byte for
// byte: every file left in the web folder (pages and both search indexes), standard output (the
// console lines, the progress display and the index lines), standard error and the exit code.
// The base holds what makes the threads' work part from the walk's: nested and unlisted
// divisions, an area whose file base cannot be read, a listing page that cannot be created, one
// that cannot be put in place and a division page that cannot be created (the totals and the
// walk then turn out otherwise than the listings written ahead assumed), names whose pages meet
// (twice the same name, a name followed by digits), an empty area, and index page lines that
// show what the area read last leaves in the page values.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "mkbbs/generate.h"
#include "mkbbs/writer.h"
#include "run_program.h"
#include "shared/maxbase/area_table.h"

namespace {

namespace fs = std::filesystem;

constexpr char kConfig[] =
    "HTMLLINKPATH=/f/\nFILELINKPATH=/dl\nSITESENABLE=NO\nLISTPRIVBELOW=Extra\n"
    "SEARCHENABLE=YES\nFINDENABLE=YES\n"
    "TEMPLATEAREAHDR=<H1>%PAGENAME%</H1> %PAGEDESC% <A HREF=\"%RETURNLINKPATH%\">"
    "%RETURNLINKTITLE%</A>%IFROOT% root\n"
    // What the area read last leaves behind: its first file and its last page's counters.
    "TEMPLATEAREAITM=<LI><A HREF=\"%AREALINK%\">%AREANAME%</A> %FILENAME% %FILECOUNT% "
    "%FILEPAGENUMBER%/%FILEPAGETOTAL% %FILEBYTES% %FILELINK%\n"
    "TEMPLATEAREAFTR=%FILETOTALCOUNT% files, %FILETOTALBYTES% MB %PAGENAME%\n"
    "TEMPLATEFILEHDR=<H1>%PAGENAME%</H1> <A HREF=\"%RETURNLINKPATH%\">%RETURNLINKTITLE%</A> "
    "%FILEPAGENUMBER%/%FILEPAGETOTAL% t%FILETOTALCOUNT%%IFROOT% root\n"
    "TEMPLATEFILEHDR=%IFFILEMULTIPAGE%%FILEMULTIPAGELINK%\n"
    "TEMPLATEFILEITM=<A HREF=\"%FILELINK%\">%FILENAME%</A> %FILESIZE% %FILEDATE% %FILEDESC% "
    "b%FILEBYTES% t%FILETOTALCOUNT%\n"
    "TEMPLATEFILEFTR=%FILECOUNT% files %FILEBYTES% KB, total %FILETOTALCOUNT% %FILETOTALBYTES%\n";

using testsupport::Division;

// A generated area of `files` files, named `name` (its pages' names) unless empty.
mkbbs::AreaSpec Area(mkbbs::Bbs& generated, int number, int files, const std::string& name = "") {
  mkbbs::AreaSpec area = generated.areas[static_cast<std::size_t>(number)];
  area.access = "Normal";
  area.attributes = 0;
  if (!name.empty()) {
    area.name = name;
    area.listPath.clear();  // its file base in its download folder, where the test finds it
  }
  mkbbs::GenerateFiles(area, number, files, 3);
  return area;
}

// Rows 0-27: areas of one to three pages around nested divisions and an unlisted one.
mkbbs::Bbs ThreadsBase() {
  using mkbbs::EntryKind;
  mkbbs::Bbs generated = mkbbs::GenerateAreas(40, 11);
  mkbbs::Bbs bbs;
  std::vector<mkbbs::AreaSpec>& rows = bbs.areas;
  for (int a = 0; a < 4; ++a) rows.push_back(Area(generated, a, 150 + 90 * a));
  rows.push_back(Area(generated, 4, 420, "Blocked"));  // its second page cannot be created
  rows.push_back(Division(EntryKind::kDivisionBegin, "outer"));
  for (int a = 5; a < 8; ++a) rows.push_back(Area(generated, a, 210));
  rows.push_back(Division(EntryKind::kDivisionBegin, "inner"));
  rows.push_back(Area(generated, 8, 380, "Games"));
  rows.push_back(Area(generated, 9, 0, "Empty"));
  rows.push_back(Area(generated, 10, 250, "Unread"));  // its FILES.DAT is removed
  rows.push_back(Division(EntryKind::kDivisionEnd));
  rows.push_back(Area(generated, 11, 390, "Games01"));  // meets the second page of Games
  rows.push_back(Division(EntryKind::kDivisionEnd));
  rows.push_back(Division(EntryKind::kDivisionBegin, "hidden", "Sysop"));
  for (int a = 12; a < 14; ++a) rows.push_back(Area(generated, a, 170));
  rows.push_back(Division(EntryKind::kDivisionEnd));
  rows.push_back(Area(generated, 14, 260, "Stuck"));  // a folder stands where its page goes
  rows.push_back(Division(EntryKind::kDivisionBegin, "closed"));  // its page cannot be created
  for (int a = 15; a < 17; ++a) rows.push_back(Area(generated, a, 230));
  rows.push_back(Division(EntryKind::kDivisionEnd));
  rows.push_back(Area(generated, 17, 300, "twice"));
  for (int a = 18; a < 22; ++a) rows.push_back(Area(generated, a, 200 + 40 * a % 3));
  rows.push_back(Area(generated, 22, 120, "TWICE"));  // the same pages as "twice"
  for (int a = 23; a < 26; ++a) rows.push_back(Area(generated, a, 140));
  return bbs;
}

// What one run left: its exit code, standard output and error, and every file of the web folder.
struct Outcome {
  int exitCode = -1;
  std::string output;
  std::string errors;
  std::map<std::string, std::string> files;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class ThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(site_.WriteBase(ThreadsBase()));
    const fs::path unread = FileBaseOf(10);
    ASSERT_TRUE(fs::exists(unread / "files.dat"));
    fs::remove(unread / "files.dat");
  }

  // The folder of the file base of generated area `number` (C:\MAX\File\Annnn).
  fs::path FileBaseOf(int number) const {
    char folder[16];
    std::snprintf(folder, sizeof folder, "a%04d", number);
    return fs::path(site_.root()) / "bbs" / "c" / "max" / "file" / folder;
  }

  // The web folder as every run sequence starts from: empty but for what keeps three pages from
  // being written.
  void ResetWeb() const {
    fs::remove_all(site_.web());
    fs::create_directories(site_.web() + "/Blocked01.Html.Tmp");
    fs::create_directories(site_.web() + "/Stuck.Html");
    fs::create_directories(site_.web() + "/closed.Html.Tmp");
  }

  // One run of listora with GENERATORTHREADS=`threads` and the switches, in the site's folder.
  Outcome Run(int threads, const std::vector<std::string>& switches) const {
    const std::string config = site_.root() + "/threads.ini";
    std::ofstream(config) << ReadFile(site_.configPath()) << "GENERATORTHREADS=" << threads << "\n";
    std::map<std::string, std::string> env = site_.Environment();
    env["LISTORA_INI"] = config;
    env["ERRORS"] = site_.root() + "/errors.txt";
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>\"$ERRORS\"", LISTORA_PROGRAM};
    args.insert(args.end(), switches.begin(), switches.end());
    const testsupport::ProgramResult result =
        testsupport::RunProgram("/bin/sh", args, env, {}, site_.root());
    Outcome outcome{result.exitCode, result.output, ReadFile(env["ERRORS"]), {}};
    for (const auto& entry : fs::directory_iterator(site_.web())) {
      if (!entry.is_regular_file()) continue;
      outcome.files[entry.path().filename().string()] = ReadFile(entry.path());
    }
    return outcome;
  }

  // After a first run, the pages are an hour older than now and the file bases two, but for the
  // area "Games", whose file base changed after its pages were written, and "Games01", whose file
  // base changed half an hour ago: its first page is current only once the walk has rewritten it
  // as the second page of "Games". So the next run's up-to-date checks give the same answers
  // whenever it runs, and one made before its turn gives another.
  void StampDates() const {
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(site_.web())) {
      if (entry.is_regular_file()) fs::last_write_time(entry.path(), now - std::chrono::hours(1));
    }
    for (const auto& entry : fs::recursive_directory_iterator(site_.root() + "/bbs")) {
      if (entry.path().extension() != ".idx") continue;
      auto age = std::chrono::minutes(120);
      if (entry.path().parent_path() == FileBaseOf(8)) age = std::chrono::minutes(0);
      if (entry.path().parent_path() == FileBaseOf(11)) age = std::chrono::minutes(30);
      fs::last_write_time(entry.path(), now - age);
    }
  }

  // The runs every thread count makes, in this order, from the same starting point: every area
  // rewritten; the next run, which finds most listings current; one with -Q and -V, whose
  // keyword index counts keys; and one with -V alone, which shows every key (the dates stamped
  // again, since those the run before left may fall in the same two seconds as the file bases').
  std::vector<Outcome> RunSequence(int threads) const {
    ResetWeb();
    std::vector<Outcome> outcomes;
    outcomes.push_back(Run(threads, {"-A"}));
    StampDates();
    outcomes.push_back(Run(threads, {}));
    outcomes.push_back(Run(threads, {"-Q", "-V", "-A"}));
    StampDates();
    outcomes.push_back(Run(threads, {"-V"}));
    return outcomes;
  }

  testsupport::BbsSite site_{kConfig};
};

TEST_F(ThreadsTest, SeveralThreadsWriteWhatOneThreadWrites) {
  const std::vector<Outcome> one = RunSequence(1);
  const char* kRuns[] = {"-A", "unchanged", "-Q -V -A", "-V"};
  // The one-thread runs themselves show the cases the base is made for.
  const Outcome& first = one[0];
  EXPECT_EQ(first.exitCode, 2);
  for (const char* message : {"\aERROR: opening output file W:\\Blocked01.Html\r\n",
                              "\aERROR: writing output file W:\\Stuck.Html\r\n",
                              "\aERROR: opening output file W:\\Closed.Html\r\n",
                              "WARNING: C:\\MAX\\File\\A0010\\FILES.DAT"}) {
    EXPECT_NE(first.output.find(message), std::string::npos) << message;
  }
  EXPECT_TRUE(first.files.count("Blocked.Html") == 1 && first.files.count("Blocked01.Html") == 0);
  EXPECT_TRUE(first.files.count("Games01.Html") == 1 && first.files.count("lrasrch.idx") == 1);
  EXPECT_NE(one[1].output.find("Checking"), std::string::npos);
  EXPECT_NE(one[3].output.find(" Key "), std::string::npos);

  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE("GENERATORTHREADS=" + std::to_string(threads));
    const std::vector<Outcome> many = RunSequence(threads);
    for (std::size_t run = 0; run < one.size(); ++run) {
      SCOPED_TRACE(kRuns[run]);
      EXPECT_EQ(many[run].exitCode, one[run].exitCode);
      EXPECT_EQ(many[run].output, one[run].output);
      EXPECT_EQ(many[run].errors, one[run].errors);
      ASSERT_EQ(many[run].files.size(), one[run].files.size());
      for (const auto& [name, bytes] : one[run].files) {
        ASSERT_EQ(many[run].files.count(name), 1u) << name;
        EXPECT_TRUE(many[run].files.at(name) == bytes) << name;
      }
    }
  }
}

}  // namespace
