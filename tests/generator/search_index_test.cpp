// The keyword and date index builders: the temporary file name, and whole runs of the real
// generator whose index files are read back entry by entry.
#include "generator/search_index.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "shared/console/calendar.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"
#include "shared/index/sorted_runs.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/maxbase/layout.h"
#include "mkbbs/generate.h"

namespace generator {
namespace {

using testsupport::IndexEntry;
using testsupport::MakeFile;

// Packs an entry's value with the file number in the high 16 bits and the area number in the low
// 16: Ref(0, 3) is 0x30000 and Ref(2, 0) is 2. Compared as numbers, references therefore go by
// file first and by area second. An area number must fit in 16 bits or it would run into the file
// number.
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
  // A packed date of zero has no valid month or day. It unpacks to year 1980, month 0, day 0,
  // which is why the date index is expected to hold the key 19800000.
  doom.date = 0;
  worthy.files = {doom};
  // The copy takes over everything set on worthy, so the name, access, path and files must all be
  // replaced below, or area 3 would offer DOOM.ZIP a second time.
  mkbbs::AreaSpec privil = worthy;
  privil.name = "more.privil";
  privil.access = "Privil";
  privil.downloadPath = "C:\\MAX\\FILE\\PRIVIL";
  privil.files = {MakeFile("HIDDEN.ZIP", "Hidden")};
  mkbbs::AreaSpec end;
  end.kind = mkbbs::EntryKind::kDivisionEnd;
  // The position in this list is the area number that Ref() takes, and the division rows count
  // too: utils is 0, worthy is 2. Inserting or moving an area changes the expected references in
  // the tests below.
  bbs.areas = {utils, begin, worthy, privil, end};
  return bbs;
}

// The text ends with a line break so that tests can append further settings directly.
constexpr char kTemplates[] =
    "LISTPRIVBELOW=Privil\nSITESENABLE=NO\n"
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n";

// The count is passed as text because its leading zeros are part of the match. The blanks and the
// line end are matched as well, so two summaries joined together are found only where the
// generator prints them one directly after the other.
std::string Summary(const char* count, const char* what) {
  return std::string(count) + " " + what + " indexed" + std::string(30, ' ') + "\r\n";
}

void ExpectSound(const std::string& path) {
  testsupport::ProgramResult check = testsupport::RunProgram(LISTORA_IDX_PROGRAM, {"check", path});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

class IndexBuildTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works on a base that was
  // only partly written.
  void SetUp() override { ASSERT_TRUE(site_.WriteBase(WordBase())); }

  void ExpectSoundIndex(const std::string& name) { ExpectSound(site_.web() + "/" + name); }

  testsupport::BbsSite site_{std::string(kTemplates) + "SEARCHENABLE=YES\nFINDENABLE=YES\n"};
};

TEST_F(IndexBuildTest, KeywordIndexHoldsFileNamesAndUsableWordsOncePerFile) {
  testsupport::ProgramResult run = site_.Listora({"-Q"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find(Summary("0004", "files") + Summary("0004", "files")), std::string::npos)
      << run.output;
  // FILES.IDX lists the files by name: ARJ.EXE is file 0, the deleted GONE.ZIP leaves row 1
  // empty, PKZIP.ZIP is file 2 and X.Y file 3. Entries under one key share the case in which
  // the key was first stored.
  const std::vector<IndexEntry> expected = {
      {"1997", Ref(0, 3)},      {"abcdefghijklmnopqrst", Ref(0, 3)},
      {"archiver", Ref(0, 0)},  {"ARJ", Ref(0, 0)},
      {"ARJ.EXE", Ref(0, 0)},   {"Compression", Ref(0, 3)},
      {"Doom", Ref(2, 0)},      {"DOOM.ZIP", Ref(2, 0)},
      {"PKZIP.ZIP", Ref(0, 2)}, {"X.Y", Ref(0, 3)},
      {"ZIP", Ref(0, 2)},       {"ZIP", Ref(0, 3)},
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
  for (const char* name : {"lrasrch.Tmp", "lrasrch.Run", "lrafind.Tmp", "lrafind.Run"}) {
    EXPECT_FALSE(std::filesystem::exists(site_.web() + "/" + name)) << name;
  }
}

TEST_F(IndexBuildTest, VerboseModeCountsEveryKeyOfferedAndShowsEachOne) {
  // With -Q the lines for single keys disappear, yet -V still changes the first summary from files
  // to keys.
  testsupport::ProgramResult quiet = site_.Listora({"-V", "-Q"});
  EXPECT_EQ(quiet.output.find("Indexing"), std::string::npos);
  // Three offers of zip in X.Y count although two are refused; the date index counts files.
  EXPECT_NE(quiet.output.find(Summary("0014", "keys") + Summary("0004", "files")),
            std::string::npos)
      << quiet.output;

  testsupport::ProgramResult verbose = site_.Listora({"-V", "-A"});
  // ARJ.EXE takes numbers 1 to 3 and the name PKZIP.ZIP number 4, so its word ZIP is number 5. The
  // key is shown as the description spells it, here Zip, not as the index stores it.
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
  // What remains is PKZIP.ZIP, ZIP, DOOM.ZIP and Doom. Entries kept from the first run would raise
  // the count.
  EXPECT_EQ(site_.ReadIndex("lrasrch.idx").size(), 4u);
  ExpectSoundIndex("lrasrch.idx");
}

TEST(IndexSwitchTest, EachIndexIsBuiltOnlyWhenItsSearchIsOn) {
  for (bool keywords : {false, true}) {
    // The two settings are always opposite, so each pass must produce exactly one index. A new
    // site per pass keeps an index from the first pass from being taken for one of the second.
    testsupport::BbsSite site(std::string(kTemplates) +
                              "SEARCHENABLE=" + (keywords ? "YES" : "NO") +
                              "\nFINDENABLE=" + (keywords ? "NO" : "YES") + "\n");
    ASSERT_TRUE(site.WriteBase(WordBase()));
    ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
    EXPECT_EQ(std::filesystem::exists(site.web() + "/lrasrch.idx"), keywords);
    EXPECT_EQ(std::filesystem::exists(site.web() + "/lrafind.idx"), !keywords);
  }
}

// ---- A generated base, indexed in bulk and through the engine --------------------------------

// Every entry the builders offer for the site's base, in the order they offer them: under the
// file's name and each usable word of its description, and under its date.
void OfferedEntries(const testsupport::BbsSite& site, std::vector<IndexEntry>* keywords,
                    std::vector<IndexEntry>* dates) {
  ASSERT_EQ(setenv("LISTORA_DRIVES", site.Environment().at("LISTORA_DRIVES").c_str(), 1), 0);
  platform::FolderNames names;
  console::Report report;
  maxbase::AreaTable areas;
  ASSERT_EQ(maxbase::ReadAreaTable(names, areas, "C:\\MAX", "", false, "Extra", false, report),
            maxbase::kAreaTableRead);
  maxbase::FileTable files;
  for (std::size_t a = 0; a < areas.entries.size(); ++a) {
    const maxbase::AreaEntry& area = areas.entries[a];
    if (!maxbase::IsAreaPublished(areas, area) || area.division != maxbase::kOrdinaryArea) continue;
    ASSERT_TRUE(
        maxbase::ReadAreaFiles(names, files, "C:\\MAX", area.listPath, area.downloadPath, report));
    for (std::size_t f = 0; f < files.rows.size(); ++f) {
      const maxbase::FileEntry& row = files.rows[f];
      if (row.IsEmpty()) continue;
      const std::int32_t ref = Ref(static_cast<int>(a), static_cast<int>(f));
      keywords->emplace_back(row.name, ref);
      std::string text = row.description.value_or("");
      auto isSeparator = [](char c) { return c == '\r' || c == '\n' || c == '\t'; };
      std::replace_if(text.begin(), text.end(), isSeparator, ' ');
      std::istringstream words(text);
      for (std::string word; words >> word;) {
        const std::size_t length = btindex::IsIndexWord(word);
        if (length != 0) keywords->emplace_back(word.substr(0, length), ref);
      }
      btindex::DateKey date;
      btindex::FormatDateKey(console::UnpackDate(row.date), date);
      dates->emplace_back(date, ref);
    }
    maxbase::FreeFileDescriptions(files);
  }
  maxbase::FreeAreaTable(areas);
}

// An index file of the entries inserted one at a time through the engine in index order, the
// first offered of equal entries first (the engine refuses the others).
void BuildWithEngine(const std::string& path, std::vector<IndexEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
    const int byKey =
        btindex::IndexCompareKeys(a.first.data(), static_cast<std::int16_t>(a.first.size()),
                                  b.first.data(), static_cast<std::int16_t>(b.first.size()));
    return byKey != 0 ? byKey < 0 : a.second < b.second;
  });
  btindex::Engine engine;
  platform::FolderNames names;
  ASSERT_EQ(btindex::IndexStartup(engine), btindex::Result::kOk);
  btindex::IndexHandle* index = btindex::IndexCreate(engine, names, path.c_str());
  ASSERT_NE(index, nullptr);
  for (const IndexEntry& e : entries) {
    (void)btindex::IndexAdd(engine, index, e.first.data(),
                            static_cast<std::int16_t>(e.first.size()), e.second);
  }
  ASSERT_EQ(btindex::IndexClose(engine, index), btindex::Result::kOk);
}

std::string Dump(const std::string& path) {
  testsupport::ProgramResult dump = testsupport::RunProgram(LISTORA_IDX_PROGRAM, {"dump", path});
  EXPECT_EQ(dump.exitCode, 0) << path;
  return dump.output;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sort's memory matters only for speed: with 1 MB the keyword entries fill several runs.
TEST(BulkIndexTest, AGeneratedBaseGivesTheIndexesTheEngineGivesWhateverTheSortMemoryOrASignal) {
  testsupport::BbsSite site(std::string(kTemplates) +
                            "LISTPRIVBELOW=Extra\nSEARCHENABLE=YES\nFINDENABLE=YES\n");
  mkbbs::Bbs bbs = mkbbs::GenerateAreas(8, 5);
  for (std::size_t a = 0; a < bbs.areas.size(); ++a) {
    mkbbs::GenerateFiles(bbs.areas[a], static_cast<int>(a), 2000, 5);
  }
  ASSERT_TRUE(site.WriteBase(bbs));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  std::vector<IndexEntry> keywords, dates;
  ASSERT_NO_FATAL_FAILURE(OfferedEntries(site, &keywords, &dates));
  const std::string engineKeywords = site.root() + "/keywords.idx";
  const std::string engineDates = site.root() + "/dates.idx";
  ASSERT_NO_FATAL_FAILURE(BuildWithEngine(engineKeywords, keywords));
  ASSERT_NO_FATAL_FAILURE(BuildWithEngine(engineDates, dates));
  const std::string keywordIndex = site.web() + "/lrasrch.idx";
  const std::string dateIndex = site.web() + "/lrafind.idx";
  const std::string keywordDump = Dump(keywordIndex);
  EXPECT_GT(std::count(keywordDump.begin(), keywordDump.end(), '\n'), 40000);
  EXPECT_EQ(keywordDump, Dump(engineKeywords));
  EXPECT_EQ(Dump(dateIndex), Dump(engineDates));
  ExpectSound(keywordIndex);
  ExpectSound(dateIndex);

  // What the keyword entries take in the sort's memory at the least: more than one run of 1 MB.
  std::set<std::string> distinctKeys;
  for (const IndexEntry& e : keywords) {
    std::string lower = e.first;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    distinctKeys.insert(lower);
  }
  std::size_t sortBytes = keywords.size() * btindex::SortedRuns::kBytesPerEntry;
  for (const std::string& key : distinctKeys) {
    sortBytes += btindex::SortedRuns::kBytesPerKey + key.size();
  }
  ASSERT_GT(sortBytes, (1u << 20) * 7 / 8 * 3 / 2) << "the keyword entries must fill two runs";
  const std::string keywordBytes = Bytes(keywordIndex), dateBytes = Bytes(dateIndex);
  std::map<std::string, std::string> env = site.Environment();
  env["LISTORA_INDEX_CACHE"] = "1";
  ASSERT_EQ(testsupport::RunProgram(LISTORA_PROGRAM, {"-Q"}, env, {}, site.root()).exitCode, 0);
  EXPECT_TRUE(Bytes(keywordIndex) == keywordBytes);
  EXPECT_TRUE(Bytes(dateIndex) == dateBytes);
  for (const char* name : {"lrasrch.Tmp", "lrasrch.Run", "lrafind.Tmp", "lrafind.Run"}) {
    EXPECT_FALSE(std::filesystem::exists(site.web() + "/" + name)) << name;
  }

  // A run ended by a signal while its sorted runs wait in their file leaves the previous indexes
  // and no temporary file. The run goes on a millisecond at a time and is looked at while it is
  // stopped, so that however loaded the machine, it is caught with its runs file in place.
  testsupport::StartedProgram killed =
      testsupport::StartProgram(LISTORA_PROGRAM, {"-Q"}, env, site.root() + "/console.txt");
  const std::string runsFile = site.web() + "/lrasrch.Run";
  bool spilled = false;
  while (!spilled && killed.Pause()) {
    spilled = std::filesystem::exists(runsFile);
    if (!spilled) {
      killed.Resume();
      usleep(1000);
    }
  }
  ASSERT_TRUE(spilled) << "the run ended before it spilled a run";
  killed.Signal(SIGTERM);
  killed.Resume();
  EXPECT_EQ(killed.Wait(), -1) << "ended by the signal";
  EXPECT_TRUE(Bytes(keywordIndex) == keywordBytes);
  EXPECT_TRUE(Bytes(dateIndex) == dateBytes);
  for (const char* name : {"lrasrch.Tmp", "lrasrch.Run", "lrafind.Tmp", "lrafind.Run"}) {
    EXPECT_FALSE(std::filesystem::exists(site.web() + "/" + name)) << name;
  }
}

}  // namespace
}  // namespace generator
