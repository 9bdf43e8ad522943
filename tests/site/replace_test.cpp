// A visitor who opens a page while listora rewrites it reads the whole old page or the whole new
// one, never a part: a reader opens pages over and over while listora -A rewrites the site, the
// runs switching between two versions of every page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BbsSite;

// Every line of every page carries the version, so that a page mixing two versions shows.
std::string Configuration(const std::string& version) {
  return "SITESENABLE=NO\nSEARCHENABLE=NO\nFINDENABLE=NO\n"
         "TEMPLATEVAR=%VERSION% " + version + "\n"
         "TEMPLATEAREAHDR=<h1>%VERSION% %PAGENAME%</h1>\n"
         "TEMPLATEAREAITM=<p>%VERSION% <a href=\"%AREALINK%\">%AREANAME%</a> %AREADESC%</p>\n"
         "TEMPLATEAREAFTR=<p>%VERSION% %FILETOTALCOUNT% files</p>\n"
         "TEMPLATEFILEHDR=<h1>%VERSION% %AREANAME%</h1>\n"
         "TEMPLATEFILEITM=<p>%VERSION% %FILENAME% %FILEDESC%</p>\n"
         "TEMPLATEFILEFTR=<p>%VERSION% %FILECOUNT% files</p>\n";
}

// Forty small areas, each a line of the main index, which is written a line at a time; and an
// area whose first listing page takes more than one write.
mkbbs::Bbs Base() {
  mkbbs::Bbs bbs;
  for (int a = 0; a < 41; ++a) {
    mkbbs::AreaSpec area;
    area.name = "area" + std::to_string(a);
    area.downloadPath = "C:\\MAX\\FILE\\AREA" + std::to_string(a) + "\\";
    area.description = "Area number " + std::to_string(a);
    const int files = a == 40 ? 200 : 2;
    for (int f = 0; f < files; ++f) {
      area.files.push_back(testsupport::MakeFile("F" + std::to_string(f) + ".ZIP",
                                                 std::string(250, 'd') + " " + std::to_string(f)));
    }
    bbs.areas.push_back(area);
  }
  return bbs;
}

std::string ReadPage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(PageReplacement, AReaderSeesTheOldPageOrTheNewOneNeverAPart) {
  BbsSite site(Configuration("A"));
  ASSERT_TRUE(site.WriteBase(Base()));
  const std::string versionB = site.root() + "/b.ini";
  std::ofstream(versionB) << "[LISTORA]\nMAXPATH=C:\\MAX\nHTMLPATH=W:\\\n" << Configuration("B");

  const std::vector<std::string> pages = {site.web() + "/Index.Html",
                                          site.web() + "/Area40.Html"};
  std::vector<std::string> bytesA, bytesB;
  ASSERT_EQ(site.Listora({"-Q", "-A", "-I" + versionB}).exitCode, 0);
  for (const std::string& page : pages) bytesB.push_back(ReadPage(page));
  ASSERT_EQ(site.Listora({"-Q", "-A"}).exitCode, 0);
  for (const std::string& page : pages) bytesA.push_back(ReadPage(page));
  ASSERT_GT(bytesA[1].size(), 32768u) << "the listing page must take more than one write";

  int reads = 0;
  for (int run = 0; run < 8; ++run) {
    std::vector<std::string> args = {"-Q", "-A"};
    if (run % 2 == 0) args.push_back("-I" + versionB);
    testsupport::StartedProgram listora = testsupport::StartProgram(
        LISTORA_PROGRAM, args, site.Environment(), site.root() + "/console.txt");
    while (!listora.Finished()) {
      for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string read = ReadPage(pages[p]);
        ++reads;
        ASSERT_TRUE(read == bytesA[p] || read == bytesB[p])
            << pages[p] << " read as " << read.size() << " bytes during run " << run;
      }
    }
    const std::vector<std::string>& written = run % 2 == 0 ? bytesB : bytesA;
    for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(ReadPage(pages[p]), written[p]);
  }
  EXPECT_GT(reads, 16);
  for (const auto& entry : fs::directory_iterator(site.web())) {
    EXPECT_FALSE(entry.path().string().ends_with(".Tmp")) << entry.path();
  }
}

}  // namespace
