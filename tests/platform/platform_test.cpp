// Local BBS paths on the host: drive letters, both separators, names in any letter case, and
// the file operations the page writers and readers rely on.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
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
  FolderNames names_;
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
  for (const Case& c : cases) EXPECT_EQ(ResolvePath(names_, c.local), c.host) << c.local;
  EXPECT_TRUE(FileExists(names_, "C:\\max\\file\\games\\FILES.IDX"));
  EXPECT_FALSE(FileExists(names_, "C:\\max\\file\\games\\FILES.DAT"));
  EXPECT_TRUE(IsAbsolutePath("C:FOO"));
  EXPECT_TRUE(IsAbsolutePath("\\MAX"));
  EXPECT_FALSE(IsAbsolutePath("File\\Uncheck"));
}

// Opening tries the spellings by opening them, in the order the look-up uses, so it finds
// exactly the file ResolvePath names, even where a name exists in two spellings.
TEST_F(DriveMapping, OpeningFindsTheFileTheLookUpNames) {
  dir_.Write("c/Max/FILE/GAMES/FILES.IDX", "upper");
  dir_.Write("c/Max/FILE/GAMES/Files.Dat", "mixed");
  for (const char* local : {"C:\\MAX\\FILE\\GAMES\\FILES.IDX", "C:\\MAX\\FILE\\GAMES\\files.idx",
                            "C:\\MAX\\FILE\\GAMES\\Files.Idx", "c:/max/file/games/FILES.dat",
                            "D:\\CDROM\\README.txt", "d:cdrom/readme.TXT"}) {
    File file = OpenForRead(names_, local);
    ASSERT_TRUE(file.IsOpen()) << local;
    char bytes[8] = {};
    const long got = file.Read(bytes, sizeof bytes);
    ASSERT_GT(got, 0) << local;
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(got)),
              dir_.Read(ResolvePath(names_, local).substr(dir_.path().size() + 1)))
        << local;
  }
  const File missing = OpenForRead(names_, "C:\\MAX\\FILE\\GAMES\\FILES.DMP");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Failure().localPath, "C:\\MAX\\FILE\\GAMES\\FILES.DMP");
  EXPECT_EQ(DescribePathFailure(missing.Failure()),
            dir_.path() + "/c/Max/FILE/GAMES/FILES.DMP: No such file or directory");
  const File nowhere = OpenForRead(names_, "C:\\MAX\\NOWHERE\\FILES.DMP");
  EXPECT_FALSE(nowhere.IsOpen());
  EXPECT_EQ(DescribePathFailure(nowhere.Failure()),
            dir_.path() + "/c/Max/NOWHERE/FILES.DMP: No such file or directory");
  EXPECT_EQ(OpenForRead(names_, "C:\\MAX\\FILE\\GAMES\\FILES.IDX").Failure().error, 0);
}

TEST_F(DriveMapping, ReplacingAFileKeepsItsExistingSpelling) {
  File page = CreateOrReplace(names_, "C:\\MAX\\FILE\\GAMES\\FILES.IDX");
  ASSERT_TRUE(page.IsOpen());
  EXPECT_EQ(page.Write("new", 3), 3);
  page.Close();
  EXPECT_EQ(dir_.Read("c/Max/FILE/GAMES/files.idx"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/c/Max/FILE/GAMES/FILES.IDX"));
}

TEST_F(DriveMapping, TimestampsRoundTripInLocalTime) {
  const LocalDateTime when{2024, 2, 29, 23, 59, 58};
  ASSERT_TRUE(SetFileTimestamp(names_, "C:\\MAX\\FILE\\GAMES\\files.IDX", when));
  LocalDateTime got{};
  ASSERT_TRUE(QueryFileTimestamp(names_, "c:\\max\\file\\games\\files.idx", got));
  EXPECT_TRUE(got.year == when.year && got.month == when.month && got.day == when.day &&
              got.hours == when.hours && got.minutes == when.minutes &&
              got.seconds == when.seconds);
  EXPECT_FALSE(QueryFileTimestamp(names_, "C:\\MAX\\nothing", got));
}

// A file that a writer of its own wrote under the temporary name (as the index engine does)
// replaces its target at once, or is removed; both names are found without regard to case.
TEST_F(DriveMapping, AWrittenTemporaryFileReplacesItsTargetOrIsRemoved) {
  dir_.Write("c/Max/index.tmp", "fresh");
  dir_.Write("c/Max/index.idx", "stale");
  ASSERT_TRUE(Replacement::Written(names_, "C:\\MAX\\INDEX.IDX", "C:\\MAX\\INDEX.TMP").Commit());
  EXPECT_EQ(dir_.Read("c/Max/index.idx"), "fresh");
  EXPECT_FALSE(FileExists(names_, "C:\\MAX\\index.tmp"));
  // The writer's file goes through this process, as the index engine's does.
  ASSERT_TRUE(CreateOrReplace(names_, "C:\\MAX\\INDEX.TMP").IsOpen());
  Replacement::Written(names_, "C:\\MAX\\INDEX.IDX", "C:\\MAX\\INDEX.TMP").Abandon();
  EXPECT_FALSE(FileExists(names_, "C:\\MAX\\index.tmp"));
  EXPECT_EQ(dir_.Read("c/Max/index.idx"), "fresh");
}

// The folder listings behind the case-insensitive look-up follow what the process itself creates,
// moves and deletes, so a page written once is found again under any spelling.
TEST_F(DriveMapping, LookUpsFollowFilesMadeAndRemovedByTheProcess) {
  const std::string pages = dir_.path() + "/c/Max/";
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\Area.Html"), pages + "Area.Html");  // lists the folder
  ASSERT_TRUE(CreateOrReplace(names_, "C:\\MAX\\Area.Html").IsOpen());
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\aReA.hTmL"), pages + "Area.Html");
  ASSERT_TRUE(Replacement::Written(names_, "C:\\MAX\\Moved.Html", "C:\\MAX\\AREA.HTML").Commit());
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\aReA.hTmL"), pages + "aReA.hTmL");
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\mOvEd.hTmL"), pages + "Moved.Html");
  Replacement::Written(names_, "C:\\MAX\\Other.Html", "C:\\MAX\\MOVED.HTML").Abandon();
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\mOvEd.hTmL"), pages + "mOvEd.hTmL");
  ASSERT_TRUE(MakeDirectories(names_, "C:\\MAX\\New.Dir\\Sub"));
  EXPECT_EQ(ResolvePath(names_, "C:\\MAX\\NEW.DIR\\SUB\\"), pages + "New.Dir/Sub/");
}

// ---- Replacing a file whole -------------------------------------------------------------------

namespace fs = std::filesystem;

class Replacing : public DriveMapping {
 protected:
  void TearDown() override {
    InjectFault(Fault::kWrite, 0);
    InjectFault(Fault::kClose, 0);
    InjectFault(Fault::kReadFolder, 0);
    InjectFault(Fault::kSync, 0);
    DriveMapping::TearDown();
  }
  std::string Folder() const { return dir_.path() + "/c/Max"; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(Replacing, NewContentsTakeThePlaceOfTheOldOnesOnlyWhenComplete) {
  dir_.Write("c/Max/page.html", "old");
  fs::permissions(Folder() + "/page.html",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  dir_.Write("c/Max/PAGE.HTML.TMP", "left behind by a run that was killed, and longer");
  Replacement page(names_, "C:\\MAX\\Page.Html");
  ASSERT_TRUE(page.IsOpen());
  EXPECT_EQ(page.file().Write("new", 3), 3);
  EXPECT_EQ(dir_.Read("c/Max/page.html"), "old") << "a reader sees the old file meanwhile";
  ASSERT_TRUE(page.Commit());
  EXPECT_EQ(dir_.Read("c/Max/page.html"), "new");
  EXPECT_EQ(fs::status(Folder() + "/page.html").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), (std::set<std::string>{"FILE", "page.html"}));
}

TEST_F(Replacing, FailureLeavesTheOldFileAndNoTemporaryFileAndSaysWhy) {
  const struct {
    const char* what;
    Fault fault;
    unsigned count;  // 0: no fault; the target is a folder instead, which no file can replace
    std::string hostPath;
    std::string reason;
  } cases[] = {
      {"the second write fails", Fault::kWrite, 2, "page.html.Tmp", "No space left on device"},
      {"the close fails", Fault::kClose, 1, "page.html.Tmp", "No space left on device"},
      {"the rename fails", Fault::kWrite, 0, "folder.html", "Is a directory"},
  };
  dir_.Write("c/Max/page.html", "old");
  dir_.Write("c/Max/folder.html/keep", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.count != 0 ? "page.html" : "folder.html";
    InjectFault(c.fault, c.count);
    PathFailure failure;
    {
      Replacement page(names_, "C:\\MAX\\" + name);
      ASSERT_TRUE(page.IsOpen());
      for (int i = 0; i < 3; ++i) page.file().Write("new", 3);
      EXPECT_FALSE(page.Commit());
      failure = page.Failure();
    }
    EXPECT_EQ(dir_.Read("c/Max/page.html"), "old");
    EXPECT_EQ(Names(), (std::set<std::string>{"FILE", "folder.html", "page.html"}));
    EXPECT_EQ(DescribePathFailure(failure), Folder() + "/" + c.hostPath + ": " + c.reason);
  }
}

// A page is found in the folder's listing, which the process keeps current: one it wrote earlier
// in the run is replaced under its spelling, however the page is spelled the second time.
TEST_F(Replacing, APageWrittenInTheRunIsReplacedUnderItsSpelling) {
  for (const char* spelling : {"C:\\MAX\\New.Html", "C:\\MAX\\NEW.HTML", "c:\\max\\new.html"}) {
    Replacement page(names_, spelling);
    ASSERT_TRUE(page.IsOpen());
    page.file().Write(spelling, std::strlen(spelling));
    ASSERT_TRUE(page.Commit());
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"FILE", "New.Html"}));
  EXPECT_EQ(dir_.Read("c/Max/New.Html"), "c:\\max\\new.html");
}

TEST_F(Replacing, ContentsNotCommittedAreThrownAway) {
  dir_.Write("c/Max/page.html", "old");
  {
    Replacement page(names_, "C:\\MAX\\PAGE.HTML");
    ASSERT_TRUE(page.IsOpen());
    page.file().Write("half of it", 10);
  }
  EXPECT_EQ(dir_.Read("c/Max/page.html"), "old");
  EXPECT_EQ(Names(), (std::set<std::string>{"FILE", "page.html"}));
  EXPECT_FALSE(Replacement(names_, "C:\\MAX\\NO\\SUCH\\FOLDER.HTML").IsOpen());
}

// A folder whose listing cannot be read (a 32-bit program built without large file support fails
// so on a 64-bit file system) is reported once, with its host path and the reason. A file below it
// that is not spelled as on disk may exist in another spelling: it neither opens as missing nor
// is created beside that spelling, and the failure names the folder and the reason.
TEST_F(Replacing, AFolderThatCannotBeReadIsReportedAndNoFileInItIsTakenAsMissing) {
  dir_.Write("c/Max/Files.Idx", "x");
  const std::string failure = Folder() + "/: Value too large for defined data type";
  std::string reported;
  FolderNames names([&reported](std::string_view line) { reported += line; });
  InjectFault(Fault::kReadFolder, 1);
  for (const char* spelling : {"C:\\Max\\FILES.IDX", "C:\\Max\\files.iDX"}) {
    const File file = OpenForRead(names, spelling);
    EXPECT_FALSE(file.IsOpen()) << spelling;
    EXPECT_EQ(DescribePathFailure(file.Failure()), failure) << spelling;
  }
  const File created = CreateOrReplace(names, "C:\\Max\\Index.Html");
  EXPECT_FALSE(created.IsOpen());
  EXPECT_EQ(DescribePathFailure(created.Failure()), failure);
  const Replacement page(names, "C:\\Max\\Page.Html");
  EXPECT_FALSE(page.IsOpen());
  EXPECT_EQ(DescribePathFailure(page.Failure()), failure);
  EXPECT_TRUE(OpenForRead(names, "C:\\Max\\Files.Idx").IsOpen())
      << "spelled as on disk: no listing";
  EXPECT_EQ(reported, "platform_test: cannot read the folder " + failure + "\n");
  EXPECT_EQ(Names(), (std::set<std::string>{"FILE", "Files.Idx"}));
  // What one FolderNames learned is not another's: a fresh one reads the folder anew.
  FolderNames fresh;
  EXPECT_TRUE(OpenForRead(fresh, "C:\\Max\\FILES.IDX").IsOpen());
}

// A file and its folder reach the disk; a flush that fails is a write failure of the file.
TEST_F(Replacing, SyncFlushesAFileAndItsFolderAndReportsAFailure) {
  File file = CreateOrReplace(names_, "C:\\MAX\\Synced.Idx");
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.WriteAt("block", 5, 4096), 5);
  EXPECT_TRUE(file.Sync());
  PathFailure failure;
  EXPECT_TRUE(SyncFolderOf(names_, "C:\\MAX\\Synced.Idx", failure));
  EXPECT_EQ(failure.error, 0);
  EXPECT_EQ(file.WriteError(), 0);
  InjectFault(Fault::kSync, 1);
  EXPECT_FALSE(file.Sync());
  EXPECT_EQ(file.WriteError(), ENOSPC);
  InjectFault(Fault::kWrite, 1);
  EXPECT_EQ(file.WriteAt("x", 1, 0), -1);
  EXPECT_FALSE(SyncFolderOf(names_, "C:\\MAX\\NO\\SUCH\\FOLDER\\Synced.Idx", failure));
  EXPECT_EQ(DescribePathFailure(failure), Folder() + "/NO/SUCH/FOLDER: No such file or directory");
}

// ---- Temporary files and signals --------------------------------------------------------------

// Runs `child` in a forked process and returns its wait status.
template <typename Child>
int StatusOfChild(Child child) {
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return status;
}

TEST(RemovedOnSignalTest, ASignalRemovesTheGuardedFilesAndStillEndsTheProcess) {
  TempDir dir;
  const struct {
    const char* what;
    bool ignored;       // the process ignores SIGTERM before it guards the file
    bool guardAtRaise;  // the guard is still alive when the signal comes
  } cases[] = {
      {"guarded", false, true},
      {"guard gone", false, false},
      {"signal ignored", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("run.tmp", "entries");
    dir.Write("other.tmp", "kept");
    const std::string run = dir.path() + "/run.tmp";
    int status = StatusOfChild([&] {
      if (c.ignored) signal(SIGTERM, SIG_IGN);
      FolderNames names;
      std::optional<RemovedOnSignal> guard(std::in_place, names, run);
      if (!c.guardAtRaise) guard.reset();
      raise(SIGTERM);
    });
    EXPECT_EQ(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM, !c.ignored);
    EXPECT_EQ(std::filesystem::exists(run), !c.guardAtRaise || c.ignored);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/other.tmp"));
  }
}

TEST(LineReader, LongLinesComeBackInPiecesAndBothLineEndsWork) {
  TempDir dir;
  std::string longLine(1000, 'a');
  dir.Write("text.ini", "one\r\ntwo\n" + longLine + "\nlast");
  FolderNames names;
  LineReader reader(OpenForRead(names, dir.path() + "/TEXT.INI"));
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
