// Whole runs of listora on a small BBS with nested, unlisted and empty divisions, an empty area,
// deleted and offline records among the listed ones, listings of two pages (one under a name that
// its page links must escape), a list-path database, CD-ROM and never-published areas, and names
// that mean something in HTML, in links and in paths. Pages and console output are compared byte
// for byte with expected/; set LISTORA_UPDATE_EXPECTED=1 to rewrite those files after a
// deliberate change, and review the difference before committing it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "bbs_site.h"
#include "run_program.h"
#include "shared/maxbase/layout.h"
#include "mkbbs/writer.h"

namespace {

namespace fs = std::filesystem;

constexpr char kConfig[] = R"([LISTORA]
MAXPATH=C:\MAX
HTMLPATH=W:\
HTMLLINKPATH=/bbs/
FILELINKPATH=/dl
MAPDRIVE=C:\MAX\FILE \pub
HTMLTITLE=Test_BBS
HTMLHEADING=All_the_files
RETURNLINKTITLE=Home
RETURNLINKPATH=/
SITESENABLE=YES
SITESLOCALSUPPORT=YES
SITESFILE=Sites
SITE=http://one.example/ One_&_Only
SITE=http://two.example/x#top Two_<b>
CHARALLOWHIBIT=YES
CHARMAP08=199,252,233
TEMPLATEAREAHDR=<H1>%PAGENAME%</H1> <P>%PAGEDESC%</P> <A HREF="%RETURNLINKPATH%">%RETURNLINKTITLE%</A>%IFROOT% (root)
TEMPLATEAREAITM=<LI><A HREF="%AREALINK%">%AREANAME%</A> %AREADESC%
TEMPLATEAREAFTR=<P>%FILETOTALCOUNT% files, %FILETOTALBYTES% MB</P> %PAGENAME% %RETURNLINKPATH%
TEMPLATEFILEHDR=<H1>%PAGENAME%</H1> %PAGEDESC% <A HREF="%RETURNLINKPATH%">%RETURNLINKTITLE%</A> page %FILEPAGENUMBER%/%FILEPAGETOTAL%%IFROOT% (root)
TEMPLATEFILEHDR=%IFFILEMULTIPAGE%%FILEMULTIPAGELINK%
TEMPLATEFILEITM=<A HREF="%FILELINK%">%FILENAME%</A>%FILESIZE% %FILEDATE% %FILETIME% %FILEDNLOAD% %FILEDESC%
TEMPLATEFILEFTR=%FILECOUNT% files, %FILEBYTES% KB, total %FILETOTALCOUNT%
TEMPLATESITEHDR=<H1>%PAGENAME%</H1> %PAGEDESC% %SITESTOTALCOUNT% <A HREF="%RETURNLINKPATH%">%RETURNLINKTITLE%</A>%IFROOT% (root)
TEMPLATESITEITM=<A HREF="%SITESLINK%">%SITESNAME%</A>
TEMPLATESITEFTR=%SITESLINKPATH%
)";

// The pages that only list files; index and sites pages are rewritten on every run.
const std::set<std::string> kListingPages = {"Utils.Html",   "Arcade.Html",    "Arcade01.Html",
                                             "Open #1.Html", "Open #101.Html", "Empty.Html"};

mkbbs::FileSpec File(const std::string& name, std::uint32_t size, const std::string& description,
                     std::uint16_t flags = 0) {
  mkbbs::FileSpec file;
  file.name = name;
  file.date = 0x2C8F;                     // 2002-04-15
  file.time = (7 << 11) | (3 << 5) | 29;  // 07:03:58
  file.size = size;
  file.downloads = 70000;  // shown as its low 16 bits
  file.flags = flags;
  file.description = description;
  return file;
}

mkbbs::AreaSpec Area(const std::string& name, const std::string& access,
                     const std::string& downloadPath, std::vector<mkbbs::FileSpec> files = {}) {
  mkbbs::AreaSpec area;
  area.name = name;
  area.access = access;
  area.downloadPath = downloadPath;
  area.description = "About " + name;
  area.files = std::move(files);
  return area;
}

using testsupport::Division;

// `count` files named <letter>0001.ZIP and on, of `size` bytes, every fiftieth with a description.
std::vector<mkbbs::FileSpec> ManyFiles(char letter, int count, std::uint32_t size) {
  std::vector<mkbbs::FileSpec> files;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d.ZIP", letter, i);
    files.push_back(File(name, size, i % 50 == 0 ? "Every fiftieth" : ""));
  }
  return files;
}

mkbbs::Bbs SampleBbs() {
  using mkbbs::EntryKind;
  mkbbs::Bbs bbs;
  const std::string wrapped =
      "A description long enough to be wrapped: it runs past the seventy columns of one line "
      "and goes on with a second piece & a third, which end here.";
  bbs.areas.push_back(
      Area("utils", "Normal", "C:\\MAX\\FILE\\UTILS",
           {File("A&B.ZIP", 1023, "Tools & <more> \"quoted\" #1 caf\x82"),
            File("50%OFF.ZIP", 1025, wrapped),
            File("GONE.ZIP", 5000, "Deleted", maxbase::kFileDeleted), File("NODESC.TXT", 0, "")}));
  bbs.areas.push_back(Division(EntryKind::kDivisionBegin, "games & fun"));
  // Rows the reader does not take, on the first page: they count as rows for paging (201 rows
  // are two pages) but not as files listed.
  std::vector<mkbbs::FileSpec> arcadeFiles = ManyFiles('G', 201, 2048);
  arcadeFiles[6].flags = maxbase::kFileDeleted;
  arcadeFiles[7].flags = maxbase::kFileOffline;
  mkbbs::AreaSpec arcade =
      Area("arcade", "Normal", "C:\\MAX\\FILE\\ARCADE", std::move(arcadeFiles));
  arcade.listPath = "C:\\MAX\\LISTS\\ARCADE.BBS";
  bbs.areas.push_back(std::move(arcade));
  bbs.areas.push_back(Division(EntryKind::kDivisionBegin, "hidden div", "Sysop"));
  bbs.areas.push_back(Area("secret", "Sysop", "C:\\MAX\\FILE\\SECRET", {File("S.ZIP", 1, "")}));
  bbs.areas.push_back(Area("open #1", "Normal", "FILE\\OPEN", ManyFiles('O', 230, 10)));
  bbs.areas.push_back(Division(EntryKind::kDivisionEnd));
  bbs.areas.push_back(Division(EntryKind::kDivisionBegin, "100% pure"));
  bbs.areas.push_back(Area("locked", "Sysop", "C:\\MAX\\FILE\\LOCKED", {File("L.ZIP", 1, "")}));
  bbs.areas.push_back(Division(EntryKind::kDivisionEnd));
  bbs.areas.push_back(Division(EntryKind::kDivisionEnd));
  bbs.areas.push_back(Area("empty", "Normal", "C:\\MAX\\FILE\\EMPTY"));
  bbs.areas.push_back(Area("ac/dc", "Normal", "C:\\MAX\\FILE\\ACDC", {File("T.ZIP", 1, "")}));
  mkbbs::AreaSpec cdrom = Area("cdrom", "Normal", "D:\\CD", {File("C.ZIP", 1, "")});
  cdrom.attributes = maxbase::kAreaCdRom;
  bbs.areas.push_back(std::move(cdrom));
  mkbbs::AreaSpec never = Area("never", "Normal", "C:\\MAX\\FILE\\NEVER", {File("N.ZIP", 1, "")});
  never.attributes = maxbase::kAreaNeverPublish;
  bbs.areas.push_back(std::move(never));
  return bbs;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

bool Updating() { return std::getenv("LISTORA_UPDATE_EXPECTED") != nullptr; }

class SiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkbbs::WriteBbs(SampleBbs(), root() + "/bbs"), 0);
    fs::create_directories(out());
    config_ = dir_.Write("site.ini", kConfig);
    // The file bases predate every page, so a second run finds the listings current.
    for (const auto& entry : fs::recursive_directory_iterator(root() + "/bbs")) {
      if (IsIndexFile(entry.path())) fs::last_write_time(entry.path(), Ago(std::chrono::hours(24)));
    }
  }

  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  static bool IsIndexFile(const fs::path& path) {
    return Lower(path.extension().string()) == ".idx";
  }
  static fs::file_time_type Ago(fs::file_time_type::duration age) {
    return fs::file_time_type::clock::now() - age;
  }

  const std::string& root() const { return dir_.path(); }
  std::string out() const { return root() + "/out"; }

  std::string Listora(std::vector<std::string> switches) {
    switches.push_back("-I" + config_);
    testsupport::ProgramResult result = testsupport::RunProgram(
        LISTORA_PROGRAM, switches, {{"LISTORA_DRIVES", "C=" + root() + "/bbs/c,W=" + out()}},
        {"LISTORA_INI"}, root());
    // The area "Ac/Dc" has no page (its name holds a separator), so no run is complete.
    EXPECT_EQ(result.exitCode, 2);
    return result.output;
  }

  // Compares the console output with expected/<name>, or rewrites that file when updating.
  void ExpectConsole(const std::string& name, const std::string& actual) {
    const fs::path expected = fs::path(SITE_EXPECTED_DIR) / name;
    if (Updating()) return WriteFile(expected, actual);
    EXPECT_EQ(actual, ReadFile(expected)) << name;
  }

  // The page folder must hold exactly the pages of expected/<snapshot>/, byte for byte. Pages a
  // run left alone still hold the "kept" marker the test put there.
  void ExpectPages(const std::string& snapshot) {
    const fs::path expectedDir = fs::path(SITE_EXPECTED_DIR) / snapshot;
    std::set<std::string> written, expected;
    for (const auto& entry : fs::directory_iterator(out())) {
      written.insert(entry.path().filename().string());
    }
    if (Updating()) {
      fs::remove_all(expectedDir);
      for (const std::string& name : written) {
        WriteFile(expectedDir / name, ReadFile(out() + "/" + name));
      }
      return;
    }
    for (const auto& entry : fs::directory_iterator(expectedDir)) {
      expected.insert(entry.path().filename().string());
    }
    EXPECT_EQ(written, expected);
    for (const std::string& name : written) {
      if (expected.count(name) == 0) continue;
      EXPECT_EQ(ReadFile(out() + "/" + name), ReadFile(expectedDir / name)) << name;
    }
  }

  // Replaces the listing pages by a marker that shows whether a later run rewrites them.
  void MarkListingPages() {
    for (const std::string& name : kListingPages) WriteFile(out() + "/" + name, "kept");
  }

  testsupport::TempDir dir_;
  std::string config_;
};

TEST_F(SiteTest, FirstRunWritesEveryPage) {
  ExpectConsole("console-first.txt", Listora({}));
  ExpectPages("pages");
}

TEST_F(SiteTest, LaterRunsRewriteOnlyWhatChanged) {
  Listora({"-Q"});  // its exit code is checked there; its pages here
  ExpectPages("pages");

  // Nothing changed: only the index and sites pages are written, each area counts as checked,
  // and the empty area, current now, is listed.
  MarkListingPages();
  ExpectConsole("console-unchanged.txt", Listora({}));
  ExpectPages("pages-unchanged");

  // A database index two seconds newer than its first page makes that area's pages due.
  const fs::path arcadePage = out() + "/Arcade.Html";
  for (const auto& entry : fs::recursive_directory_iterator(root() + "/bbs")) {
    if (IsIndexFile(entry.path()) && Lower(entry.path().stem().string()) == "arcade") {
      fs::last_write_time(entry.path(), fs::last_write_time(arcadePage) + std::chrono::seconds(2));
    }
  }
  ExpectConsole("console-touched.txt", Listora({}));
  ExpectPages("pages-touched");

  // -A rewrites every area without looking at dates.
  MarkListingPages();
  ExpectConsole("console-all.txt", Listora({"-A"}));
  ExpectPages("pages");
}

// The new-files page and the feed, on 20 April 2002 (five days after the files were stamped) in
// UTC: the result templates filled as for a new-file search from the window's first day, with
// the newest files first (here all of one moment, so in area and file order) up to FEEDMAX.
constexpr char kNewFilesKeys[] = R"(FINDENABLE=YES
NEWFILESPAGE=New
FEEDENABLE=YES
FEEDBASEURL=http://bbs.example/bbs/
FEEDMAX=12
TEMPLATEFINDHDR=<H1>%PAGENAME%</H1> %PAGEDESC% <A HREF="%RETURNLINKPATH%">%RETURNLINKTITLE%</A>%IFROOT% (root)
TEMPLATEFINDHDR=%SEARCHFORM%
TEMPLATEFINDITM=%FILECOUNT% <A HREF="%FILELINK%">%FILENAME%</A> <A HREF="%AREALINK%">%AREANAME%</A> %FILESIZE% %FILESIZETEXT% %FILEDATE% %FILETIME% %FILEDESC%
TEMPLATEFINDFTR=%FILECOUNT% files, %FILEBYTES% KB%IFFINDMULTIPAGE% more%ENDIF% %NEWFILESLINK% %FEEDLINK%
)";

TEST_F(SiteTest, NewFilesPageAndFeed) {
  config_ = dir_.Write("new.ini", std::string(kConfig) + kNewFilesKeys);
  const testsupport::ProgramResult result = testsupport::RunProgram(
      "/usr/bin/faketime", {"2002-04-20 12:00:00", LISTORA_PROGRAM, "-Q", "-I" + config_},
      {{"LISTORA_DRIVES", "C=" + root() + "/bbs/c,W=" + out()},
       {"TZ", "UTC"},
       // libfaketime is preloaded ahead of the sanitizer runtime of a test build.
       {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
      {"LISTORA_INI"}, root());
  EXPECT_EQ(result.exitCode, 2);  // the area "Ac/Dc" has no page, as in every run here
  for (const char* name : {"New.Html", "new.xml"}) {
    const fs::path expected = fs::path(SITE_EXPECTED_DIR) / "new-files" / name;
    if (Updating()) {
      WriteFile(expected, ReadFile(out() + "/" + name));
    } else {
      EXPECT_EQ(ReadFile(out() + "/" + name), ReadFile(expected)) << name;
    }
  }
}

}  // namespace
