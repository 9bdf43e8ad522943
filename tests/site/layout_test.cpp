// One BBS description written by the real mkbbs in the layout of Maximus's OS/2 build and in that
// of its UNIX build, then published by the real listora: every page and index file, and the
// console output, must come out the same byte for byte, and -D must name the layout it found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

namespace fs = std::filesystem;

// Divisions, extension entries of several counts, a download path ending in "\" (which the UNIX
// build stores as "\/"), a longer OS/2 record, a list-path database, a relative path, a CD-ROM
// area, deleted and offline files, 8-bit and HTML special characters.
constexpr char kAwkwardBbs[] =
    "maxpath|C:\\MAX\n"
    "division|dos|Normal|DOS software\n"
    "area|games|Normal|ext=2|C:\\MAX\\FILE\\GAMES\\||Games & <fun>\n"
    "file|ZED.ZIP|2002-04-15|13:45:20|70000|70000|-|Zed \\x84 editor & more\n"
    "file|GONE.ZIP|1994-01-02|00:00:00|1|2|deleted|gone\n"
    "file|ALPHA.ZIP|1994-01-02|00:00:00|1|2|offline|on the CD\n"
    "file|MID.ZIP|1994-01-03|10:11:12|1|2|-|\n"
    "area|util|Normal/1|reclen=96,ext=3|C:\\MAX\\FILE\\UTIL||Utilities\n"
    "file|ARJ241A.EXE|1995-01-21|08:18:44|41713|338|-|ARJ archiver\n"
    "file|PKZ204G.EXE|1996-09-15|13:35:46|28595|9|-|PKZIP \"quoted\"\n"
    "end\n"
    "area|new|Worthy|cdrom,ext=1|File\\New|Lists\\New.Bbs|New uploads\n"
    "file|NEW.ZIP|1999-12-31|23:59:58|5|0|-|new one\n"
    "area|plain|Normal|ext=0|C:\\MAX\\FILE\\PLAIN\\||No extension entries\n"
    "file|P.ZIP|2001-01-01|01:01:02|100|1|-|plain\n";

constexpr char kConfig[] = R"([LISTORA]
MAXPATH=C:\MAX
HTMLPATH=W:\
HTMLLINKPATH=/bbs/
FILELINKPATH=/dl
MAPDRIVE=C:\MAX\FILE \pub
INCLUDECDROM=YES
LISTKEYAREAS=YES
SEARCHENABLE=YES
SEARCHINDEXFILE=search.idx
FINDENABLE=YES
FINDINDEXFILE=find.idx
CGISRVRPATH=/cgi-bin/sorvind
SITESENABLE=NO
TEMPLATEAREAHDR=<H1>%PAGENAME%</H1> %PAGEDESC%
TEMPLATEAREAITM=<A HREF="%AREALINK%">%AREANAME%</A> %AREADESC%
TEMPLATEAREAFTR=%FILETOTALCOUNT% files, %FILETOTALBYTES% MB
TEMPLATEFILEHDR=<H1>%PAGENAME%</H1> %PAGEDESC% page %FILEPAGENUMBER%/%FILEPAGETOTAL%
TEMPLATEFILEITM=<A HREF="%FILELINK%">%FILENAME%</A> %FILESIZE% %FILEDATE% %FILETIME% %FILEDNLOAD% %FILEDESC%
TEMPLATEFILEFTR=%FILECOUNT% files, %FILEBYTES% KB
)";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file below `dir`, by its path relative to it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
    }
  }
  return files;
}

std::string BackslashesOnly(std::string text) {
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

struct Published {
  std::string console;                       // listora's standard output
  std::string diagnostics;                   // its standard error
  std::map<std::string, std::string> pages;  // everything written below HTMLPATH
};

class LayoutTest : public testing::Test {
 protected:
  // Writes the description with `mkbbs [--layout LAYOUT]` below <temp>/<layout> and publishes it
  // with `listora -D` into <temp>/<layout>/out.
  Published Publish(const std::string& descriptionFile, const std::string& layout) {
    const std::string root = dir_.path() + "/" + layout;
    testsupport::ProgramResult made =
        testsupport::RunProgram(MKBBS_PROGRAM, {"--layout", layout, descriptionFile, root});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    fs::create_directories(root + "/out");
    // The shell keeps the program's standard error in a file beside the pages.
    testsupport::ProgramResult run = testsupport::RunProgram(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>stderr.txt", LISTORA_PROGRAM, "-D", "-I" + config_},
        {{"LISTORA_DRIVES", "C=" + root + "/c,W=" + root + "/out"}}, {"LISTORA_INI"}, root);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return {run.output, ReadFile(root + "/stderr.txt"), Tree(root + "/out")};
  }

  void SetUp() override { config_ = dir_.Write("site.ini", kConfig); }

  testsupport::TempDir dir_;
  std::string config_;
};

TEST_F(LayoutTest, BothBuildsPublishTheSameSite) {
  const struct {
    const char* what;
    std::string descriptionFile;
    const char* mustShow;  // a line of a listing page, to show the site is not empty
  } cases[] = {
      {"awkward BBS", dir_.Write("awkward.txt", kAwkwardBbs),
       "<A HREF=\"/dl/pub/games/ZED.ZIP\">ZED.ZIP"},
      {"sample BBS", SAMPLE_BBS, "<A HREF=\"/dl/pub/dosarc/PKZ204G.EXE\">PKZ204G.EXE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Published os2 = Publish(c.descriptionFile, "os2");
    const Published unix = Publish(c.descriptionFile, "unix");

    EXPECT_NE(os2.diagnostics.find("DEBUG: Area file layout: OS/2 (8-byte extension entries)\n"),
              std::string::npos)
        << os2.diagnostics;
    EXPECT_NE(unix.diagnostics.find("DEBUG: Area file layout: UNIX (12-byte extension entries)\n"),
              std::string::npos)
        << unix.diagnostics;
    // The console names each database as the paths read: one the operator wrote without a final
    // "\" the UNIX build ends in "/" ("Checking C:\Max\File\Dosarc/Files.Idx"). Nothing else
    // differs.
    EXPECT_EQ(BackslashesOnly(os2.console), BackslashesOnly(unix.console));
    EXPECT_EQ(os2.console.find("DEBUG: Area file layout"), std::string::npos);

    ASSERT_TRUE(os2.pages.count("search.idx") && os2.pages.count("find.idx"));
    std::string allPages;
    for (const auto& [name, bytes] : os2.pages) allPages += bytes;
    EXPECT_NE(allPages.find(c.mustShow), std::string::npos);
    ASSERT_EQ(os2.pages.size(), unix.pages.size());
    for (const auto& [name, bytes] : os2.pages) {
      auto other = unix.pages.find(name);
      ASSERT_NE(other, unix.pages.end()) << name;
      EXPECT_TRUE(bytes == other->second) << name << " differs";
    }
    fs::remove_all(dir_.path() + "/os2");
    fs::remove_all(dir_.path() + "/unix");
  }
}

}  // namespace
