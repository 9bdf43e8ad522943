// The keyword and date index builders: the temporary file name, and whole runs of the real
// generator whose index files are read back entry by entry.
#include "generator/search_index.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "shared/maxbase/layout.h"

namespace generator {
namespace {

using testsupport::IndexEntry;
using testsupport::MakeFile;

TEST(TemporaryIndexNameTest, CutsAtTheFirstDotOfTheWholePath) {
  EXPECT_EQ(TemporaryIndexName("lrasrch.idx"), "lrasrch.Tmp");
  EXPECT_EQ(TemporaryIndexName("D:\\Web.Out\\lrasrch.idx"), "D:\\Web.Tmp");
  EXPECT_EQ(TemporaryIndexName("W:\\www\\lrasrch"), "W:\\www\\lrasrch.Tmp");
}

constexpr std::int32_t Ref(int area, int file) { return file << 16 | area; }

// Area 0 holds the word cases, area 2 one level below LISTPRIVBELOW is indexed, area 3 at that
// level is not, and the division rows 1 and 4 are never indexed.
mkbbs::Bbs WordBase() {
  mkbbs::Bbs bbs;
  mkbbs::AreaSpec utils;
  utils.name = "utils";
  utils.downloadPath = "C:\\MAX\\FILE\\UTILS";
  mkbbs::FileSpec gone = MakeFile("GONE.ZIP", "Deleted record");
  gone.flags = maxbase::kFileDeleted;
  utils.files = {
      MakeFile("PKZIP.ZIP", "Fast ZIP utility for OS/2, version 1.5.", 2001, 1, 9),
      MakeFile("X.Y",
               "Zip zip\tZIP\r\nCompression. Compression.. ab abcdefghijklmnopqrst "
               "abcdefghijklmnopqrstu 1997 1996 x.y",
               1999, 12, 31),
      gone,
      MakeFile("ARJ.EXE", "ARJ  archiver", 2001, 1, 9),
  };
  mkbbs::AreaSpec begin;
  begin.kind = mkbbs::EntryKind::kDivisionBegin;
  begin.name = "more";
  mkbbs::AreaSpec worthy;
  worthy.name = "more.worthy";
  worthy.access = "Worthy";
  worthy.downloadPath = "C:\\MAX\\FILE\\WORTHY";
  mkbbs::FileSpec doom = MakeFile("DOOM.ZIP", "Doom");
  doom.date = 0;
  worthy.files = {doom};
  mkbbs::AreaSpec privil = worthy;
  privil.name = "more.privil";
  privil.access = "Privil";
  privil.downloadPath = "C:\\MAX\\FILE\\PRIVIL";
  privil.files = {MakeFile("HIDDEN.ZIP", "Hidden")};
  mkbbs::AreaSpec end;
  end.kind = mkbbs::EntryKind::kDivisionEnd;
  bbs.areas = {utils, begin, worthy, privil, end};
  return bbs;
}

constexpr char kTemplates[] =
    "LISTPRIVBELOW=Privil\nSITESENABLE=NO\n"
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n";

std::string Summary(const char* count, const char* what) {
  return std::string(count) + " " + what + " indexed" + std::string(30, ' ') + "\r\n";
}

class IndexBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(site_.WriteBase(WordBase())); }

  void ExpectSoundIndex(const std::string& name) {
    testsupport::ProgramResult check =
        testsupport::RunProgram(LISTORA_IDX_PROGRAM, {"check", site_.web() + "/" + name});
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }

  testsupport::BbsSite site_{std::string(kTemplates) + "SEARCHENABLE=YES\nFINDENABLE=YES\n"};
};

TEST_F(IndexBuildTest, KeywordIndexHoldsFileNamesAndUsableWordsOncePerFile) {
  testsupport::ProgramResult run = site_.Listora({"-Q"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find(Summary("0004", "files") + Summary("0004", "files")),
            std::string::npos)
      << run.output;
  // FILES.IDX lists the files by name: ARJ.EXE is file 0, the deleted GONE.ZIP leaves row 1
  // empty, PKZIP.ZIP is file 2 and X.Y file 3. Entries under one key share the case in which
  // the key was first stored.
  const std::vector<IndexEntry> expected = {
      {"1997", Ref(0, 3)},        {"abcdefghijklmnopqrst", Ref(0, 3)},
      {"archiver", Ref(0, 0)},    {"ARJ", Ref(0, 0)},
      {"ARJ.EXE", Ref(0, 0)},     {"Compression", Ref(0, 3)},
      {"Doom", Ref(2, 0)},        {"DOOM.ZIP", Ref(2, 0)},
      {"PKZIP.ZIP", Ref(0, 2)},   {"X.Y", Ref(0, 3)},
      {"ZIP", Ref(0, 2)},         {"ZIP", Ref(0, 3)},
  };
  EXPECT_EQ(site_.ReadIndex("lrasrch.idx"), expected);
  ExpectSoundIndex("lrasrch.idx");
}

TEST_F(IndexBuildTest, DateIndexHoldsEveryFileUnderItsDateAsEightDigits) {
  ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  const std::vector<IndexEntry> expected = {
      {"19800000", Ref(2, 0)},
      {"19991231", Ref(0, 3)},
      {"20010109", Ref(0, 0)},
      {"20010109", Ref(0, 2)},
  };
  EXPECT_EQ(site_.ReadIndex("lrafind.idx"), expected);
  ExpectSoundIndex("lrafind.idx");
  EXPECT_FALSE(std::filesystem::exists(site_.web() + "/lrasrch.Tmp"));
  EXPECT_FALSE(std::filesystem::exists(site_.web() + "/lrafind.Tmp"));
}

TEST_F(IndexBuildTest, VerboseModeCountsEveryKeyOfferedAndShowsEachOne) {
  testsupport::ProgramResult quiet = site_.Listora({"-V", "-Q"});
  EXPECT_EQ(quiet.output.find("Indexing"), std::string::npos);
  // Three offers of zip in X.Y count although two are refused; the date index counts files.
  EXPECT_NE(quiet.output.find(Summary("0014", "keys") + Summary("0004", "files")),
            std::string::npos)
      << quiet.output;

  testsupport::ProgramResult verbose = site_.Listora({"-V", "-A"});
  EXPECT_NE(verbose.output.find("0005 Indexing PKZIP.ZIP    Key ZIP                           \r"
                                "0006 Indexing X.Y          Key X.Y                           \r"
                                "0007 Indexing X.Y          Key Zip                           \r"),
            std::string::npos)
      << verbose.output;
  EXPECT_NE(verbose.output.find(Summary("0014", "keys")), std::string::npos);
}

TEST_F(IndexBuildTest, RebuildReplacesThePreviousIndexWhole) {
  ASSERT_EQ(site_.Listora({"-Q"}).exitCode, 0);
  mkbbs::Bbs smaller = WordBase();
  smaller.areas[0].files.resize(1);  // ARJ.EXE is gone, PKZIP.ZIP is file 0 now
  ASSERT_TRUE(site_.WriteBase(smaller));
  ASSERT_EQ(site_.Listora({"-Q", "-A"}).exitCode, 0);
  EXPECT_EQ(site_.ReadIndex("lrafind.idx"),
            (std::vector<IndexEntry>{{"19800000", Ref(2, 0)}, {"20010109", Ref(0, 0)}}));
  EXPECT_EQ(site_.ReadIndex("lrasrch.idx").size(), 4u);
  ExpectSoundIndex("lrasrch.idx");
}

TEST(IndexSwitchTest, EachIndexIsBuiltOnlyWhenItsSearchIsOn) {
  for (bool keywords : {false, true}) {
    testsupport::BbsSite site(std::string(kTemplates) +
                              "SEARCHENABLE=" + (keywords ? "YES" : "NO") +
                              "\nFINDENABLE=" + (keywords ? "NO" : "YES") + "\n");
    ASSERT_TRUE(site.WriteBase(WordBase()));
    ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::exists(site.web() + "/lrasrch.idx"), keywords);
    EXPECT_EQ(std::filesystem::exists(site.web() + "/lrafind.idx"), !keywords);
  }
}

}  // namespace
}  // namespace generator
