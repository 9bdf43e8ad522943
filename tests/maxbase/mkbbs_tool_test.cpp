// The mkbbs program itself: it runs on a description in a temporary directory, and the readers
// find every area and file of it through the drive mapping, whatever the letter case on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <filesystem>

#include "run_program.h"
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/maxbase/layout.h"
#include "mkbbs/generate.h"

namespace {

// The files are listed out of name order (ZED, ALPHA, MID) and one is offline, so the readers' row
// order and empty rows can be checked. The second area gives its paths relative to maxpath and is
// marked cdrom.
constexpr const char* kTinyBbs =
    "# two areas, one in a division\r\n"
    "maxpath|C:\\MAX\r\n"
    "division|util|Normal|Utilities\r\n"
    "area|dos|Normal/1|reclen=100,ext=3|C:\\MAX\\FILE\\UTIL||DOS tools & more\r\n"
    "file|ZED.ZIP|2002-04-15|13:45:20|70000|70000|-|Zed \\x84 <editor>|with bars\r\n"
    "file|ALPHA.ZIP|1994-01-02|00:00:00|1|2|offline|gone\r\n"
    "file|MID.ZIP|1994-01-02|00:00:00|1|2|-|\r\n"
    "end\r\n"
    "area|new|Worthy|cdrom|File\\New|Lists\\New.Bbs|New files\r\n"
    "file|NEW.ZIP|1999-12-31|23:59:58|5|0|-|new one\r\n";

class MkbbsToolTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/out/c").c_str(), 1), 0);
  }
  void TearDown() override { unsetenv("LISTORA_DRIVES"); }
  testsupport::ProgramResult Make(const std::string& description,
                                  std::vector<std::string> args = {}) {
    args.push_back(description);
    args.push_back(dir_.path() + "/out");
    return testsupport::RunProgram(MKBBS_PATH, args);
  }
  testsupport::TempDir dir_;
  platform::FolderNames names_;
  console::Report report_;
};

// The tiny BBS in the layout of each Maximus build; the readers find the same areas and files.
class MkbbsLayoutTest : public MkbbsToolTest,
                        public testing::WithParamInterface<maxbase::BaseLayout> {
 protected:
  bool Unix() const { return GetParam() == maxbase::BaseLayout::kUnix; }
  // The layout is passed explicitly for both builds, so this test does not depend on the program's
  // default.
  std::vector<std::string> LayoutArgs() const {
    return {"--layout", Unix() ? "unix" : "os2"};
  }
};

INSTANTIATE_TEST_SUITE_P(Builds, MkbbsLayoutTest,
                         testing::Values(maxbase::BaseLayout::kOs2, maxbase::BaseLayout::kUnix),
                         [](const testing::TestParamInfo<maxbase::BaseLayout>& info) {
                           // The returned word becomes the end of the test name, so a failure
                           // shows which layout it came from.
                           return info.param == maxbase::BaseLayout::kUnix ? "Unix" : "Os2";
                         });

TEST_P(MkbbsLayoutTest, WritesATinyBbsTheReadersRead) {
  testsupport::ProgramResult run = Make(dir_.Write("tiny.txt", kTinyBbs), LayoutArgs());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("LISTORA_DRIVES=C=" + dir_.path() + "/out/c"), std::string::npos);
  // Written in lower case with lower-case extensions; read through upper-case names.
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/out/c/max/file/util/files.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/out/c/max/lists/New.idx"));

  // The UNIX build writes every FILES.DAT record in 68 bytes, whatever reclen= asks for.
  EXPECT_EQ(static_cast<unsigned char>(dir_.Read("out/c/max/file/util/files.dat").at(13)),
            Unix() ? 68 : 100);

  maxbase::AreaTable areas;
  ASSERT_EQ(maxbase::ReadAreaTable(names_, areas, "C:\\MAX", nullptr, true, "Extra", true, report_),
            0);
  EXPECT_EQ(areas.layout, GetParam());
  ASSERT_EQ(areas.entries.size(), 4u);
  EXPECT_EQ(areas.entries[0].name, "Util");
  EXPECT_EQ(areas.entries[0].division, maxbase::kDivisionBegin);
  const maxbase::AreaEntry& dos = areas.entries[1];
  EXPECT_EQ(dos.name, "Util.Dos");
  EXPECT_EQ(dos.level, 30);
  EXPECT_EQ(dos.description, "DOS tools & more");
  EXPECT_EQ(dos.downloadPath, Unix() ? "C:\\MAX\\FILE\\UTIL/" : "C:\\MAX\\FILE\\UTIL");
  EXPECT_EQ(areas.entries[2].division, maxbase::kDivisionEnd);
  EXPECT_EQ(areas.entries[3].name, "New");

  maxbase::FileTable files;
  ASSERT_EQ(
      maxbase::ReadAreaFiles(names_, files, "C:\\MAX", dos.listPath, dos.downloadPath, report_), 1);
  ASSERT_EQ(files.rows.size(), 3u);
  EXPECT_TRUE(files.rows[0].IsEmpty());  // ALPHA.ZIP is offline
  EXPECT_STREQ(files.rows[1].name, "MID.ZIP");
  EXPECT_EQ(files.rows[1].description, "");
  const maxbase::FileEntry& zed = files.rows[2];
  EXPECT_STREQ(zed.name, "ZED.ZIP");
  EXPECT_EQ(zed.date, 0x2C8F);
  EXPECT_EQ(zed.time, (13 << 11) | (45 << 5) | 10);
  EXPECT_EQ(zed.size, 70000u);
  EXPECT_EQ(zed.downloadCount, 4464);
  EXPECT_EQ(zed.description, "Zed \x84 <editor>|with bars");

  const maxbase::AreaEntry& fresh = areas.entries[3];
  ASSERT_EQ(
      maxbase::ReadAreaFiles(names_, files, "C:\\MAX", fresh.listPath, fresh.downloadPath, report_),
      1);
  ASSERT_EQ(files.rows.size(), 1u);
  EXPECT_STREQ(files.rows[0].name, "NEW.ZIP");
}

// The mapping it prints names every drive that the area file's paths use, so that it can be
// copied as it stands.
TEST_F(MkbbsToolTest, PrintsAMappingOfEveryDriveItWrote) {
  const std::string out = dir_.path() + "/out";
  const struct {
    const char* description;
    std::string line;
  } cases[] = {
      {kTinyBbs, "  LISTORA_DRIVES=C=" + out + "/c  MAXPATH=C:\\MAX\r\n"},
      {"maxpath|D:\\BBS\n"
       "area|cd|Normal|cdrom|e:\\SIMTEL|C:\\LISTS\\SIMTEL.BBS|CD-ROM\n"
       "area|local|Normal|-|File\\Local||relative to MAXPATH\n",
       "  LISTORA_DRIVES=C=" + out + "/c,D=" + out + "/d,E=" + out + "/e  MAXPATH=D:\\BBS\r\n"},
  };
  for (const auto& c : cases) {
    testsupport::ProgramResult run = Make(dir_.Write("drives.txt", c.description));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Read them with:\r\n" + c.line), std::string::npos) << run.output;
  }
}

TEST_F(MkbbsToolTest, RejectsABadDescriptionWithItsLine) {
  testsupport::ProgramResult run = Make(
      dir_.Write("bad.txt", "area|a|Normal|-|C:\\A||x\nfile|A.ZIP|1994-13-01|00:00:00|1|1|-|x\n"));
  // Exit code 1 means a fault in the description, and 2, checked below, a fault in the command
  // line.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.output.find("line 2: date is not YYYY-MM-DD"), std::string::npos) << run.output;
  // One case names an unknown layout, the other leaves out its value. The vector type is written
  // out because a range-for cannot deduce its element type from bare nested braces.
  for (std::vector<std::string> args : {std::vector<std::string>{"--layout", "amiga"},
                                        std::vector<std::string>{"--layout"}}) {
    run = testsupport::RunProgram(MKBBS_PATH, args);
    EXPECT_EQ(run.exitCode, 2) << args.size();
    EXPECT_NE(run.output.find("usage: mkbbs [--layout os2|unix]"), std::string::npos);
  }
}

// --placeholders puts a file under every name of the base in its download folder (a deleted
// record's file too, which the BBS keeps until it is purged); "today-N" dates a file N days back;
// "generate" appends made-up files to an area.
TEST_F(MkbbsToolTest, PlaceholdersGeneratedFilesAndRecentDates) {
  testsupport::ProgramResult run = Make(
      dir_.Write("p.txt",
                 "area|up|Normal|-|File\\Up||Uploads\n"
                 "file|NEW.ZIP|today-3|12:00:00|10|0|-|this week\n"
                 "file|OLD.ZIP|1994-01-02|00:00:00|1|2|offline|on the shelf\n"
                 "file|GONE.ZIP|1994-01-02|00:00:00|1|2|deleted|removed\n"
                 "generate|250|5\n"),
      {"--placeholders"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(dir_.Read("out/c/max/file/up/NEW.ZIP").find("Placeholder for NEW.ZIP"),
            std::string::npos);
  EXPECT_FALSE(dir_.Read("out/c/max/file/up/OLD.ZIP").empty());
  EXPECT_NE(dir_.Read("out/c/max/file/up/GONE.ZIP").find("Placeholder for GONE.ZIP"),
            std::string::npos);

  maxbase::AreaTable areas;
  ASSERT_EQ(
      maxbase::ReadAreaTable(names_, areas, "C:\\MAX", "FAREA.DAT", false, "Extra", false, report_),
      0);
  maxbase::FileTable files;
  ASSERT_EQ(maxbase::ReadAreaFiles(names_, files, "C:\\MAX", areas.entries[0].listPath,
                                   areas.entries[0].downloadPath, report_),
            1);
  ASSERT_EQ(files.rows.size(), 253u);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::tm threeDaysBack = [&] {
    std::tm t = local;
    t.tm_mday -= 3;
    t.tm_hour = 12;
    std::mktime(&t);
    return t;
  }();
  const unsigned expected = ((threeDaysBack.tm_year + 1900 - 1980) << 9) |
                            ((threeDaysBack.tm_mon + 1) << 5) | threeDaysBack.tm_mday;
  int recent = 0;
  for (const maxbase::FileEntry& row : files.rows) {
    if (row.IsEmpty() || std::string_view(row.name) == "GONE.ZIP") continue;
    if (std::string_view(row.name) == "NEW.ZIP") recent += row.date == expected;
    EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/out/c/max/file/up/" + row.name))
        << row.name;
  }
  EXPECT_EQ(recent, 1);

  for (const char* bad :
       {"generate|0|1\n", "generate|2001|1\n", "file|A.ZIP|today-x|00:00:00|1|1|-|x\n"}) {
    run = Make(dir_.Write("bad.txt", std::string("area|a|Normal|-|C:\\A||x\n") + bad));
    EXPECT_EQ(run.exitCode, 1) << bad;
    EXPECT_NE(run.output.find("line 2:"), std::string::npos) << run.output;
  }
}

// The sample BBS of the examples folder, as the demo writes it.
TEST_F(MkbbsToolTest, SampleBbs) {
  testsupport::ProgramResult run = Make(SAMPLE_BBS);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  maxbase::AreaTable areas;
  ASSERT_EQ(
      maxbase::ReadAreaTable(names_, areas, "C:\\MAX", "FAREA.DAT", false, "Extra", false, report_),
      0);
  int ordinary = 0, published = 0, withFiles = 0, files = 0;
  bool eightBit = false, htmlSpecial = false;
  for (const maxbase::AreaEntry& area : areas.entries) {
    if (area.division != maxbase::kOrdinaryArea) continue;
    ++ordinary;
    published += maxbase::IsAreaPublished(areas, area);
    maxbase::FileTable table;
    ASSERT_EQ(
        maxbase::ReadAreaFiles(names_, table, "C:\\MAX", area.listPath, area.downloadPath, report_),
        1)
        << area.name;
    withFiles += !table.rows.empty();
    for (const maxbase::FileEntry& row : table.rows) {
      if (row.IsEmpty()) continue;
      ++files;
      for (unsigned char c : *row.description) eightBit |= c >= 0x80;
      htmlSpecial |= row.description->find_first_of("&<>") != std::string::npos;
    }
  }
  EXPECT_EQ(ordinary, 12);  // the CD-ROM area is left out
  EXPECT_EQ(published, 11);  // the sysop area is hidden by its level
  EXPECT_EQ(withFiles, ordinary);
  EXPECT_GT(files, 150);
  EXPECT_TRUE(eightBit);
  EXPECT_TRUE(htmlSpecial);
  ASSERT_EQ(
      maxbase::ReadAreaTable(names_, areas, "C:\\MAX", "FAREA.DAT", true, "Extra", false, report_),
      0);
  int withCdRom = 0;
  for (const maxbase::AreaEntry& area : areas.entries) withCdRom += area.division == 0;
  EXPECT_EQ(withCdRom, 13);
}

// The generated mode: the same seed gives the same bytes, and the base holds what benchmarks
// need (untaken records, descriptions past 1024 characters, 8-bit and HTML special characters).
TEST_F(MkbbsToolTest, GeneratedBase) {
  for (const char* out : {"/gen1", "/gen2"}) {
    testsupport::ProgramResult run = testsupport::RunProgram(
        MKBBS_PATH, {"--areas", "3", "--files", "600", "--seed", "7", dir_.path() + out});
    ASSERT_EQ(run.exitCode, 0) << run.output;
  }
  testsupport::ProgramResult unixRun = testsupport::RunProgram(
      MKBBS_PATH, {"--layout", "unix", "--areas", "3", "--files", "600", "--seed", "7",
                   dir_.path() + "/unix"});
  ASSERT_EQ(unixRun.exitCode, 0) << unixRun.output;
  for (const char* name : {"/c/max/FAREA.dat", "/c/max/file/a0002/files.dmp"}) {
    EXPECT_EQ(dir_.Read(std::string("gen1") + name), dir_.Read(std::string("gen2") + name))
        << name;
  }
  ASSERT_EQ(setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/gen1/c").c_str(), 1), 0);
  maxbase::AreaTable areas;
  ASSERT_EQ(maxbase::ReadAreaTable(names_, areas, "C:\\MAX", nullptr, true, "Extra", true, report_),
            0);
  ASSERT_EQ(areas.entries.size(), 3u);
  mkbbs::Bbs bbs = mkbbs::GenerateAreas(3, 7);
  for (int a = 0; a < 3; ++a) {
    const maxbase::AreaEntry& area = areas.entries[a];
    maxbase::FileTable table;
    ASSERT_EQ(
        maxbase::ReadAreaFiles(names_, table, "C:\\MAX", area.listPath, area.downloadPath, report_),
        1);
    ASSERT_EQ(table.rows.size(), 600u);
    mkbbs::GenerateFiles(bbs.areas[a], a, 600, 7);
    int untaken = 0, empties = 0, longOnes = 0, eightBit = 0, html = 0;
    for (const mkbbs::FileSpec& file : bbs.areas[a].files) {
      untaken += file.flags != 0;
      longOnes += file.description.size() > 1024;
      eightBit += std::any_of(file.description.begin(), file.description.end(),
                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      html += file.description.find_first_of("&<>") != std::string::npos;
    }
    for (const maxbase::FileEntry& row : table.rows) empties += row.IsEmpty();
    EXPECT_EQ(empties, untaken) << a;
    // The same seed in the UNIX layout reads as the same files.
    ASSERT_EQ(setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/unix/c").c_str(), 1), 0);
    maxbase::FileTable unixTable;
    ASSERT_EQ(maxbase::ReadAreaFiles(names_, unixTable, "C:\\MAX", area.listPath, area.downloadPath,
                                     report_),
              1);
    ASSERT_EQ(unixTable.rows.size(), table.rows.size()) << a;
    for (std::size_t n = 0; n < table.rows.size(); ++n) {
      const maxbase::FileEntry& os2Row = table.rows[n];
      const maxbase::FileEntry& unixRow = unixTable.rows[n];
      ASSERT_TRUE(std::string(os2Row.name) == unixRow.name && os2Row.size == unixRow.size &&
                  os2Row.date == unixRow.date && os2Row.time == unixRow.time &&
                  os2Row.downloadCount == unixRow.downloadCount &&
                  os2Row.description == unixRow.description)
          << a << " file " << n;
    }
    ASSERT_EQ(setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/gen1/c").c_str(), 1), 0);
    EXPECT_GT(untaken, 0) << a;
    EXPECT_GT(longOnes, 0) << a;
    EXPECT_GT(eightBit, 0) << a;
    EXPECT_GT(html, 0) << a;
  }
}

}  // namespace
