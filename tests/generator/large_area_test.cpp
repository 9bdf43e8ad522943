// An area of more files than the FileTable holds by default, through the real generator and search
// program: without MAXAREAFILES the files beyond 2000 stay out and standard error says how many;
// with it, pages, counts, both indexes and search hits reach every file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"

namespace {

using testsupport::BbsSite;

constexpr int kFiles = 2100;
constexpr int kNeedle = 2050;  // the one file with a description word and a later date

constexpr char kTemplates[] =
    "SITESENABLE=NO\nSEARCHENABLE=YES\nFINDENABLE=YES\nCGISRVRPATH=/cgi/s\n"
    "TEMPLATEAREAHDR=areas\nTEMPLATEAREAITM=%AREANAME%\nTEMPLATEAREAFTR=total %FILETOTALCOUNT%\n"
    "TEMPLATEFILEHDR=page %FILEPAGENUMBER%/%FILEPAGETOTAL%\nTEMPLATEFILEITM=%FILENAME%\n"
    "TEMPLATEFILEFTR=files %FILECOUNT% total %FILETOTALCOUNT%\n"
    "TEMPLATEFINDHDR=found\nTEMPLATEFINDITM=hit %FILENAME%\nTEMPLATEFINDFTR=end\n";

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%04d.ZIP", number);
  return name;
}

mkbbs::Bbs LargeBase() {
  mkbbs::AreaSpec big;
  big.name = "big";
  big.downloadPath = "C:\\MAX\\FILE\\BIG";
  for (int i = 0; i < kFiles; ++i) {
    big.files.push_back(i == kNeedle ? testsupport::MakeFile(FileName(i), "needle", 2005, 5, 5)
                                     : testsupport::MakeFile(FileName(i), ""));
  }
  mkbbs::Bbs bbs;
  bbs.areas = {big};
  return bbs;
}

struct ListoraRun {
  int exitCode;
  std::string errors;  // standard error
};

// Runs listora -Q with its standard error sent to a file through the shell.
ListoraRun ListoraCapturingErrors(const BbsSite& site) {
  const std::string errorFile = site.root() + "/stderr.txt";
  std::map<std::string, std::string> env = site.Environment();
  env["LR_ERRORS"] = errorFile;
  testsupport::ProgramResult result = testsupport::RunProgram(
      "/bin/sh", {"-c", "exec \"$@\" 2>\"$LR_ERRORS\"", "sh", LISTORA_PROGRAM, "-Q"}, env, {},
      site.root());
  std::ifstream in(errorFile, std::ios::binary);
  std::stringstream errors;
  errors << in.rdbuf();
  return ListoraRun{result.exitCode, errors.str()};
}

std::string ReadPage(const BbsSite& site, const std::string& name) {
  std::ifstream in(site.web() + "/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A file name as %FILENAME% shows it, left-aligned in sixteen columns.
std::string Shown(int number) {
  char name[20];
  std::snprintf(name, sizeof name, "%-16s", FileName(number).c_str());
  return name;
}

// The item lines of a listing page: every file name from `first` to `last`, in order.
std::string Items(int first, int last) {
  std::string items;
  for (int i = first; i <= last; ++i) items += Shown(i) + "\r\n";
  return items;
}

std::size_t Count(const std::vector<testsupport::IndexEntry>& entries, std::int32_t value) {
  std::size_t count = 0;
  for (const auto& entry : entries) count += entry.second == value ? 1 : 0;
  return count;
}

constexpr std::int32_t kNeedleRef = kNeedle << 16;

TEST(LargeAreaTest, WithoutTheKeyTheFirst2000FilesArePublishedAndTheRestNamed) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(LargeBase()));
  const std::string note =
      "listora: area Big: 100 of its 2100 files are left out, since only 2000 are read from an "
      "area; MAXAREAFILES sets how many\n";
  ListoraRun first = ListoraCapturingErrors(site);
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.errors, note);

  EXPECT_NE(ReadPage(site, "Big09.Html")
                .find("page 10/10\r\n" + Items(1800, 1999) + "files 200 total 2000\r\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(site.web() + "/Big10.Html"));
  EXPECT_NE(ReadPage(site, "Index.Html").find("total 2000\r\n"), std::string::npos);
  EXPECT_EQ(site.ReadIndex("lrasrch.idx").size(), 2000u);
  EXPECT_EQ(site.ReadIndex("lrafind.idx").size(), 2000u);
  EXPECT_EQ(site.Sorvind("Action=Search&SearchStr=needle").output.find("hit "), std::string::npos);

  // A second run finds the area current and reads it only for its totals: the same one line.
  ListoraRun again = ListoraCapturingErrors(site);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.errors, note);
}

TEST(LargeAreaTest, MaxAreaFilesPublishesEveryFileOnPagesInIndexesAndInSearches) {
  BbsSite site(std::string(kTemplates) + "MAXAREAFILES=3000\n");
  ASSERT_TRUE(site.WriteBase(LargeBase()));
  ListoraRun run = ListoraCapturingErrors(site);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors, "");

  EXPECT_NE(ReadPage(site, "Big09.Html").find("page 10/11\r\n" + Items(1800, 1999)),
            std::string::npos);
  EXPECT_NE(ReadPage(site, "Big10.Html")
                .find("page 11/11\r\n" + Items(2000, 2099) + "files 100 total 2100\r\n"),
            std::string::npos);
  EXPECT_NE(ReadPage(site, "Index.Html").find("total 2100\r\n"), std::string::npos);

  // Every file under its name, the needle under its word as well; every file under its date.
  const std::vector<testsupport::IndexEntry> keywords = site.ReadIndex("lrasrch.idx");
  EXPECT_EQ(keywords.size(), 2101u);
  EXPECT_EQ(Count(keywords, kNeedleRef), 2u);
  EXPECT_EQ(Count(keywords, (kFiles - 1) << 16), 1u);
  const std::vector<testsupport::IndexEntry> dates = site.ReadIndex("lrafind.idx");
  ASSERT_EQ(dates.size(), 2100u);
  EXPECT_EQ(dates.back(), testsupport::IndexEntry("20050505", kNeedleRef));

  // The search program fetches the record of file 2050 for both kinds of query.
  for (const char* query : {"Action=Search&SearchStr=needle", "Action=Find&DateStr=2005-01-01"}) {
    const std::string page = site.Sorvind(query).output;
    EXPECT_NE(page.find("found\r\nhit " + Shown(kNeedle) + "\r\nend\r\n"), std::string::npos)
        << query << page;
  }
}

}  // namespace
