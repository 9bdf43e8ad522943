// listora-idx as a real process on real files: exact output bytes and exit codes.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "bbs_site.h"
#include "index_test_util.h"
#include "run_program.h"

namespace btindex::testing {
namespace {

// Each test starts the index tool as a child process through Tool() and compares its exit code and
// standard output with what is expected. The fixture gives a test one index path in its own
// scratch folder, so commands run in turn act on the file the earlier ones left: add fills it,
// then dump, find and check read it back. Exit code 0 means the command did its work, 1 that a
// file or an input line failed, 2 that the command word is unknown. The last test also opens the
// index in its own process, to see how two processes share it.
struct ToolRun {
  int exitCode;
  std::string output;
};

class ToolTest : public ::testing::Test {
 protected:
  // Runs the tool with the given arguments and standard input, where no configuration names
  // the BBS; captures standard output.
  ToolRun Tool(const std::vector<std::string>& args, const std::string& input = "") {
    testsupport::ProgramResult run =
        testsupport::RunProgram(LISTORA_IDX, args, {}, {"LISTORA_INI"}, dir_.Path(""), input);
    return ToolRun{run.exitCode, run.output};
  }
  ScratchDir dir_;
  std::string index_ = dir_.Path("words.idx");
};

TEST_F(ToolTest, AddDumpFindAndCheckASmallIndex) {
  ToolRun add =
      Tool({"add", "--create", index_}, "apple\t1\r\nbanana\t-5\nApple\t2\n\t3\nb a n\t7\n");
  EXPECT_EQ(add.exitCode, 0);
  EXPECT_EQ(add.output, index_ + ": 5 entries added, 0 already present, 0 refused\r\n");
  ToolRun more = Tool({"add", index_}, "APPLE\t1\ncherry\t9\n");
  EXPECT_EQ(more.exitCode, 0);
  EXPECT_EQ(more.output, index_ + ": 1 entries added, 1 already present, 0 refused\r\n");
  ToolRun dump = Tool({"dump", index_});
  EXPECT_EQ(dump.exitCode, 0);
  EXPECT_EQ(dump.output, "\t3\napple\t1\napple\t2\nb a n\t7\nbanana\t-5\ncherry\t9\n");
  struct Case {
    const char* key;
    const char* output;
  } finds[] = {
      {"APPLE", "apple\t1\tarea 1, file 0\napple\t2\tarea 2, file 0\n"},
      {"b", ""},
      {"b a n", "b a n\t7\tarea 7, file 0\n"},
      {"zz", ""},
  };
  for (const Case& c : finds) {
    ToolRun find = Tool({"find", index_, c.key});
    EXPECT_EQ(find.exitCode, 0) << c.key;
    EXPECT_EQ(find.output, c.output) << c.key;
  }
  ToolRun check = Tool({"check", index_});
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.output, index_ + ": sound, 6 entries, height 1, 1 blocks, fill 1.7%\r\n");
}

TEST_F(ToolTest, ThousandsOfEntriesComeBackInIndexOrder) {
  std::mt19937 rng(11);
  Model model;
  std::string input;
  for (int i = 0; i < 4000; ++i) {
    std::string key(1 + rng() % 60, 'x');
    for (char& c : key) c = "abcdefABCDEF"[rng() % 12];
    Entry e{key, static_cast<std::int32_t>(rng() % 100000) - 50000};
    // The input must hold no duplicates, or the dump would have fewer lines than were sent.
    if (model.count(e) != 0) continue;
    model.insert(e);
    input += key + "\t" + std::to_string(e.value) + "\n";
  }
  ASSERT_EQ(Tool({"add", "--create", index_}, input).exitCode, 0);
  ASSERT_EQ(Tool({"check", index_}).exitCode, 0);
  std::istringstream dump(Tool({"dump", index_}).output);
  std::string line;
  auto it = model.begin();
  for (; std::getline(dump, line); ++it) {
    ASSERT_NE(it, model.end());
    std::size_t tab = line.rfind('\t');
    // Neither entry sorting before the other means they are equal in index order. The bytes are
    // not compared, because a key may come back in the letter case of an equal key added earlier.
    EXPECT_EQ(EntryOrder()(Entry{line.substr(0, tab), std::stoi(line.substr(tab + 1))}, *it),
              false);
    EXPECT_EQ(EntryOrder()(*it, Entry{line.substr(0, tab), std::stoi(line.substr(tab + 1))}),
              false);
  }
  // The loop ends with the dump, so this catches entries missing from its end.
  EXPECT_EQ(it, model.end());
}

TEST_F(ToolTest, FailuresNameTheProblemAndExitNonZero) {
  ASSERT_EQ(Tool({"add", "--create", index_}, "word\t1\n").exitCode, 0);
  std::vector<std::uint8_t> bytes = ReadBytes(index_);
  bytes[24] ^= 1;
  WriteBytes(index_, bytes);
  ToolRun check = Tool({"check", index_});
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.output, index_ + ": header checksum does not match\r\n");
  ToolRun dump = Tool({"dump", index_});
  EXPECT_EQ(dump.exitCode, 1);
  EXPECT_EQ(dump.output, index_ +
                             ": cannot open the index (engine error 12 at 7: the header "
                             "checksum does not match)\r\n");
  ToolRun bad = Tool({"add", "--create", index_}, "word\t1\nno number here\n");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(bad.output, "line 2: not a key, a tab and a number\r\n");
  ToolRun missing = Tool({"find", dir_.Path("none.idx"), "x"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.output, dir_.Path("none.idx") +
                                ": cannot open the index (engine error 2 at 2: the index "
                                "file could not be opened for block access)\r\n");
  EXPECT_EQ(Tool({"frobnicate", index_}).exitCode, 2);
}

// A key too long for the index is refused as such, even right after a duplicate (whose kind the
// engine once left in place); the other lines still go in, and the exit code says a line failed.
TEST_F(ToolTest, RefusedKeysAreReportedAsRefusedAndFailTheRun) {
  // One byte over the limit and exactly at it, so the pair pins the boundary.
  const std::string tooLong(4069, 'k');
  const std::string longest(4068, 'k');
  ToolRun add = Tool({"add", "--create", index_},
                     "word\t1\nword\t1\n" + tooLong + "\t2\n" + longest + "\t3\nafter\t4\n");
  EXPECT_EQ(add.exitCode, 1);
  EXPECT_EQ(add.output,
            "line 3: refused: the key is longer than a node can hold (4068 bytes at most)\r\n" +
                index_ + ": 3 entries added, 1 already present, 1 refused\r\n");
  ToolRun check = Tool({"check", index_});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_NE(check.output.find(": sound, 3 entries,"), std::string::npos) << check.output;
  // A duplicate alone does not fail a run; the exit code 1 above came from the refused line.
  ToolRun again = Tool({"add", index_}, "word\t1\n");
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.output, index_ + ": 0 entries added, 1 already present, 0 refused\r\n");
}

// With the configuration the programs read, find names the area and the file of each value.
TEST_F(ToolTest, FindNamesTheAreaAndFileOfEachValue) {
  testsupport::BbsSite site(
      "LISTPRIVBELOW=Privil\nSITESENABLE=NO\nSEARCHENABLE=YES\n"
      "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
      "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n");
  mkbbs::Bbs bbs;
  for (const char* name : {"games", "utils"}) {
    mkbbs::AreaSpec area;
    area.name = name;
    area.downloadPath = std::string("C:\\MAX\\FILE\\") + name;
    area.description = name;
    area.files = {testsupport::MakeFile("ARC.ZIP", "Archiver"),
                  testsupport::MakeFile("PKZ204G.EXE", "The ZIP archiver")};
    bbs.areas.push_back(area);
  }
  ASSERT_TRUE(site.WriteBase(bbs));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  testsupport::ProgramResult find = testsupport::RunProgram(
      LISTORA_IDX, {"find", site.web() + "/lrasrch.idx", "pkz204g.exe"}, site.Environment());
  EXPECT_EQ(find.exitCode, 0);
  EXPECT_EQ(find.output,
            "PKZ204G.EXE\t65536\tarea 0 (Games), file 1 (PKZ204G.EXE)\n"
            "PKZ204G.EXE\t65537\tarea 1 (Utils), file 1 (PKZ204G.EXE)\n");
  // A value beyond the BBS keeps its numbers.
  ASSERT_EQ(Tool({"add", "--create", index_}, "archiver\t131073\n").exitCode, 0);
  find = testsupport::RunProgram(LISTORA_IDX, {"find", index_, "archiver"}, site.Environment());
  EXPECT_EQ(find.output, "archiver\t131073\tarea 1 (Utils), file 2\n");
}

TEST_F(ToolTest, SearchesRunBesideOtherReadersButNotBesideAWriter) {
  ASSERT_EQ(Tool({"add", "--create", index_}, "word\t1\n").exitCode, 0);
  Engine engine;
  platform::FolderNames names;
  ASSERT_EQ(BtInit(engine, 150, 4096), Result::kOk);
  IndexHandle* handle = BtOpen(engine, names, index_, nullptr);
  ASSERT_NE(handle, nullptr);
  ToolRun find = Tool({"find", index_, "word"});
  EXPECT_EQ(find.exitCode, 0);
  EXPECT_EQ(find.output, "word\t1\tarea 1, file 0\n");
  // The first insertion makes this process the file's one writer.
  ASSERT_EQ(BtInsert(engine, handle, "more", 4, 2, true), Result::kOk);
  find = Tool({"find", index_, "word"});
  EXPECT_EQ(find.exitCode, 1);
  EXPECT_EQ(find.output, index_ +
                             ": cannot open the index (engine error 2 at 2: the index file "
                             "could not be opened for block access)\r\n");
  ASSERT_EQ(BtClose(engine, handle), Result::kOk);
  find = Tool({"find", index_, "more"});
  EXPECT_EQ(find.output, "more\t2\tarea 2, file 0\n");
  EXPECT_EQ(BtTerminate(engine), Result::kOk);
}

}  // namespace
}  // namespace btindex::testing
