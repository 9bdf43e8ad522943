// Local BBS paths on the host: drive letters, both separators, names in any letter case, and
// the file operations the page writers and readers rely on.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "run_program.h"

namespace platform {
namespace {

using testsupport::TempDir;

class DriveMapping : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("c/Max/FILE/GAMES/files.idx", "x");
    dir_.Write("d/cdrom/Readme.TXT", "y");
    setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/c,d=" + dir_.path() + "/d/").c_str(), 1);
  }
  void TearDown() override { unsetenv("LISTORA_DRIVES"); }
  TempDir dir_;
};

TEST_F(DriveMapping, ResolvesDrivesSeparatorsAndLetterCase) {
  const std::string root = dir_.path();
  struct Case {
    const char* local;
    std::string host;
  } cases[] = {
      {"C:\\MAX\\FILE\\GAMES\\FILES.IDX", root + "/c/Max/FILE/GAMES/files.idx"},
      {"c:/max/file/games/Files.Idx", root + "/c/Max/FILE/GAMES/files.idx"},
      {"D:\\CDROM\\readme.txt", root + "/d/cdrom/Readme.TXT"},
      {"C:\\MAX\\NEW\\Index.Html", root + "/c/Max/NEW/Index.Html"},
      {"C:\\MAX\\FILE\\", root + "/c/Max/FILE/"},
      {"Q:\\tmp", "/tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.local), c.host) << c.local;
  EXPECT_TRUE(FileExists("C:\\max\\file\\games\\FILES.IDX"));
  EXPECT_FALSE(FileExists("C:\\max\\file\\games\\FILES.DAT"));
  EXPECT_TRUE(IsAbsolutePath("C:FOO"));
  EXPECT_TRUE(IsAbsolutePath("\\MAX"));
  EXPECT_FALSE(IsAbsolutePath("File\\Uncheck"));
}

TEST_F(DriveMapping, ReplacingAFileKeepsItsExistingSpelling) {
  File page = CreateOrReplace("C:\\MAX\\FILE\\GAMES\\FILES.IDX");
  ASSERT_TRUE(page.IsOpen());
  EXPECT_EQ(page.Write("new", 3), 3);
  page.Close();
  EXPECT_EQ(dir_.Read("c/Max/FILE/GAMES/files.idx"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/c/Max/FILE/GAMES/FILES.IDX"));
}

TEST_F(DriveMapping, TimestampsRoundTripAsPackedWords) {
  const std::uint16_t date = ((2024 - 1980) << 9) | (2 << 5) | 29;
  const std::uint16_t time = (23 << 11) | (59 << 5) | 29;
  ASSERT_TRUE(SetFileTimestamp("C:\\MAX\\FILE\\GAMES\\files.IDX", date, time));
  std::uint16_t gotDate = 0, gotTime = 0;
  ASSERT_TRUE(QueryFileTimestamp("c:\\max\\file\\games\\files.idx", gotDate, gotTime));
  EXPECT_EQ(gotDate, date);
  EXPECT_EQ(gotTime, time);
  EXPECT_FALSE(QueryFileTimestamp("C:\\MAX\\nothing", gotDate, gotTime));
}

TEST_F(DriveMapping, MoveReplacesTheTargetAtOnce) {
  dir_.Write("c/Max/index.tmp", "fresh");
  dir_.Write("c/Max/index.idx", "stale");
  ASSERT_TRUE(MoveFile("C:\\MAX\\INDEX.TMP", "C:\\MAX\\INDEX.IDX"));
  EXPECT_EQ(dir_.Read("c/Max/index.idx"), "fresh");
  EXPECT_TRUE(DeleteFile("C:\\MAX\\Index.Idx"));
  EXPECT_FALSE(FileExists("C:\\MAX\\index.idx"));
}

// The folder listings behind the case-insensitive look-up follow what the process itself creates,
// moves and deletes, so a page written once is found again under any spelling.
TEST_F(DriveMapping, LookUpsFollowFilesMadeAndRemovedByTheProcess) {
  const std::string pages = dir_.path() + "/c/Max/";
  EXPECT_EQ(ResolvePath("C:\\MAX\\Area.Html"), pages + "Area.Html");  // lists the folder
  ASSERT_TRUE(CreateOrReplace("C:\\MAX\\Area.Html").IsOpen());
  EXPECT_EQ(ResolvePath("C:\\MAX\\aReA.hTmL"), pages + "Area.Html");
  ASSERT_TRUE(MoveFile("C:\\MAX\\AREA.HTML", "C:\\MAX\\Moved.Html"));
  EXPECT_EQ(ResolvePath("C:\\MAX\\aReA.hTmL"), pages + "aReA.hTmL");
  EXPECT_EQ(ResolvePath("C:\\MAX\\mOvEd.hTmL"), pages + "Moved.Html");
  ASSERT_TRUE(DeleteFile("C:\\MAX\\MOVED.HTML"));
  EXPECT_EQ(ResolvePath("C:\\MAX\\mOvEd.hTmL"), pages + "mOvEd.hTmL");
}

TEST(LineReader, LongLinesComeBackInPiecesAndBothLineEndsWork) {
  TempDir dir;
  std::string longLine(1000, 'a');
  dir.Write("text.ini", "one\r\ntwo\n" + longLine + "\nlast");
  LineReader reader(OpenForRead(dir.path() + "/TEXT.INI"));
  ASSERT_TRUE(reader.IsOpen());
  char line[512];
  std::vector<std::string> lines;
  while (reader.ReadLine(line, sizeof line)) lines.push_back(line);
  std::vector<std::string> expected = {"one\r\n", "two\n", longLine.substr(0, 511),
                                       longLine.substr(511, 489) + "\n", "last"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace platform
