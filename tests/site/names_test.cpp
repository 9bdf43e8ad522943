// The Site on its own: reading it as a web program does, what it reports when it cannot, when it
// has changed, and the names it derives for every program.
#include "shared/site/site.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "run_program.h"
#include "shared/escape/escape.h"
#include "shared/template/template.h"

namespace site {
namespace {

using testsupport::TempDir;

// Beside the index, after its own file name: a dot in a folder's name changes nothing.
TEST(SiteNamesTest, IndexFilesAndTheirTemporaryAndRunFiles) {
  const struct {
    const char* path;
    const char* temporary;
    const char* runs;
  } cases[] = {
      {"lrasrch.idx", "lrasrch.Tmp", "lrasrch.Run"},
      {"W:\\www\\lrasrch.idx", "W:\\www\\lrasrch.Tmp", "W:\\www\\lrasrch.Run"},
      {"D:\\Web.Out\\lrasrch.idx", "D:\\Web.Out\\lrasrch.Tmp", "D:\\Web.Out\\lrasrch.Run"},
      {"/srv/www.example.org/files/lrafind.idx", "/srv/www.example.org/files/lrafind.Tmp",
       "/srv/www.example.org/files/lrafind.Run"},
      {"W:\\a.b/c.d\\keys.x.y", "W:\\a.b/c.d\\keys.Tmp", "W:\\a.b/c.d\\keys.Run"},
      {"W:\\Web.Out\\lrasrch", "W:\\Web.Out\\lrasrch.Tmp", "W:\\Web.Out\\lrasrch.Run"},
  };
  for (const auto& c : cases) {
    const IndexFiles files = IndexFilesOf(c.path);
    EXPECT_EQ(files.path, c.path);
    EXPECT_EQ(files.temporaryPath, c.temporary) << c.path;
    EXPECT_EQ(files.runsPath, c.runs) << c.path;
  }
  Site site;
  std::snprintf(site.settings.HTMLPATH, sizeof site.settings.HTMLPATH, "W:\\www\\");
  EXPECT_EQ(site.KeywordIndex().path, "W:\\www\\lrasrch.idx");
  EXPECT_EQ(site.DateIndex().temporaryPath, "W:\\www\\lrafind.Tmp");
}

TEST(SiteNamesTest, ReservedNamesAreTheBbsAndOurOwnData) {
  Site site;
  std::snprintf(site.settings.SEARCHINDEXFILE, sizeof site.settings.SEARCHINDEXFILE,
                "W:\\www\\k.idx");
  for (const char* name : {"FAREA.DAT", "farea.dat", "FILES.IDX", "Files.Dat", "FILES.DMP",
                           "files.bbs", "K.IDX", "lrafind.idx", "A.ZIP.Tmp", "x.TMP"}) {
    EXPECT_TRUE(site.IsReservedName(name)) << name;
  }
  for (const char* name : {"FILES.ZIP", "FAREA.ZIP", "TMP.ZIP", "lrasrch.idx"}) {
    EXPECT_FALSE(site.IsReservedName(name)) << name;
  }
}

// File n is on listing page n / 200; the first page has no number, later ones two digits.
TEST(SiteNamesTest, ListingPageOfAFile) {
  Site site;
  std::snprintf(site.settings.HTMLLINKPATH, sizeof site.settings.HTMLLINKPATH, "/files/");
  maxbase::AreaEntry area;
  area.name = "Dos Games";
  const escape::CharRules rules = tmpl::PageCharRules(site.settings);
  EXPECT_EQ(site.ListingPageAddress(area, 0, rules), "/files/Dos%20Games.Html");
  EXPECT_EQ(site.ListingPageAddress(area, 199, rules), "/files/Dos%20Games.Html");
  EXPECT_EQ(site.ListingPageAddress(area, 200, rules), "/files/Dos%20Games01.Html");
  EXPECT_EQ(site.ListingPageAddress(area, 2399, rules), "/files/Dos%20Games11.Html");
}

// Thirty days back by default, through month and year ends and a leap day.
TEST(SiteNamesTest, FormDateCountsBackOverMonthsAndYears) {
  const struct {
    platform::LocalDateTime now;
    int days;
    const char* date;
  } cases[] = {
      {{2024, 3, 10, 12, 0, 0}, kFormDateDaysBack, "2024-02-09"},
      {{2024, 3, 1, 0, 0, 0}, kFormDateDaysBack, "2024-01-31"},
      {{2023, 3, 1, 0, 0, 0}, kFormDateDaysBack, "2023-01-30"},
      {{2024, 1, 15, 23, 59, 59}, kFormDateDaysBack, "2023-12-16"},
      {{2024, 3, 5, 8, 0, 0}, 7, "2024-02-27"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormDate(c.now, c.days), c.date) << c.date;
}

// A web program reads the first configuration that reads whole, then its area table; what went
// wrong comes back in the report, and a file read is watched for changes.
class SiteLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("max/farea.dat", std::string(4, '\0'));
    setenv("LISTORA_DRIVES", ("C=" + dir_.path()).c_str(), 1);
    unsetenv("LISTORA_INI");
  }
  void TearDown() override {
    unsetenv("LISTORA_DRIVES");
    unsetenv("LISTORA_INI");
  }
  Loaded Load(const std::string& config, console::Report& report) {
    setenv("LISTORA_INI", (dir_.path() + "/" + config).c_str(), 1);
    platform::FolderNames names;
    return site_.Load(names, "/nowhere/sorvind", "Sorvind", report);
  }
  TempDir dir_;
  Site site_;
};

TEST_F(SiteLoadTest, ReadsTheSiteAndSeesItChange) {
  dir_.Write("site.ini", "[LISTORA]\nMAXPATH=C:\\MAX\nHTMLTITLE=First\n");
  console::Report report;
  ASSERT_EQ(Load("site.ini", report), Loaded::kSite);
  EXPECT_TRUE(report.notes.empty());
  EXPECT_STREQ(site_.settings.HTMLTITLE, "First");
  EXPECT_FALSE(site_.Changed());
  dir_.Write("site.ini", "[LISTORA]\nMAXPATH=C:\\MAX\nHTMLTITLE=Second\n");
  EXPECT_TRUE(site_.Changed());
  ASSERT_EQ(Load("site.ini", report), Loaded::kSite);
  EXPECT_STREQ(site_.settings.HTMLTITLE, "Second");
  EXPECT_FALSE(site_.Changed());
  dir_.Write("max/farea.dat", std::string(8, '\0'));  // the area file counts too
  EXPECT_TRUE(site_.Changed());
}

TEST_F(SiteLoadTest, SaysWhatKeptTheSiteFromBeingRead) {
  dir_.Write("include.ini", "[LISTORA]\nINCLUDE=" + dir_.path() + "/gone.ini\n");
  console::Report report;
  EXPECT_EQ(Load("include.ini", report), Loaded::kNoConfiguration);
  EXPECT_EQ(report.Messages(),
            "\nERROR: Failed to load INCLUDE file " + dir_.path() + "/gone.ini!\n");
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(platform::DescribePathFailure(report.notes[0].failure),
            dir_.path() + "/gone.ini: No such file or directory");
  // The last source tried is \Listora.Ini in the root, which is not there.
  EXPECT_EQ(report.failure.localPath, "\\Listora.Ini");

  dir_.Write("noarea.ini", "[LISTORA]\nMAXPATH=C:\\NOMAX\n");
  report = console::Report{};
  EXPECT_EQ(Load("noarea.ini", report), Loaded::kNoAreaTable);
  EXPECT_EQ(report.Messages(), "");
  EXPECT_EQ(platform::DescribePathFailure(report.failure),
            dir_.path() + "/NOMAX/Farea.Dat: No such file or directory");
}

}  // namespace
}  // namespace site
