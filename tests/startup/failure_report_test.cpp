// What an operator learns when a run fails: the console lines stay exactly as they were, each
// error or warning gets one line on standard error naming the host path tried and the system's
// reason, and the exit code says whether every page and index file was written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"

namespace {

namespace fs = std::filesystem;
using testsupport::BbsSite;
using testsupport::ProgramResult;

const std::string kBanner = "\r\nListora Version 1.11  ----  BBS HTML Page Generator\r\n\r\n";
const std::string kStart = kBanner + "Scanning BBS file areas..\r\nGenerating HTML files..\r\n";
const std::string kCountLine = "0002 HTML files checked or generated\r\n";
const std::string kTemplates =
    "SITESENABLE=NO\nSEARCHENABLE=YES\nFINDENABLE=YES\n"
    "TEMPLATEAREAHDR=<h1>%PAGENAME%</h1>\n"
    "TEMPLATEAREAITM=<p>%AREANAME%</p>\n"
    "TEMPLATEAREAFTR=</body>\n"
    "TEMPLATEFILEHDR=<h1>%AREANAME%</h1>\n"
    "TEMPLATEFILEITM=<p>%FILENAME%</p>\n"
    "TEMPLATEFILEFTR=</body>\n";

struct RunResult {
  int exitCode;
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
};

// Runs the program with its standard error sent to a file through the shell, in front of it
// `prefix` (a command that runs it as another account, or nothing).
RunResult RunCapturingErrors(const BbsSite& site, const std::vector<std::string>& prefix,
                       const std::string& program, std::vector<std::string> args,
                       std::map<std::string, std::string> env) {
  const std::string errorFile = site.root() + "/stderr.txt";
  std::vector<std::string> shellArgs = {"-c", "exec \"$@\" 2>\"$LR_ERRORS\"", "sh"};
  shellArgs.insert(shellArgs.end(), prefix.begin(), prefix.end());
  shellArgs.push_back(program);
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  env["LR_ERRORS"] = errorFile;
  ProgramResult result = testsupport::RunProgram("/bin/sh", shellArgs, env, {}, site.root());
  std::ifstream in(errorFile, std::ios::binary);
  std::stringstream errors;
  errors << in.rdbuf();
  return RunResult{result.exitCode, result.output, errors.str()};
}

RunResult Listora(const BbsSite& site, std::map<std::string, std::string> extraEnv = {},
            const std::vector<std::string>& prefix = {}) {
  std::map<std::string, std::string> env = site.Environment();
  for (const auto& [name, value] : extraEnv) env[name] = value;
  return RunCapturingErrors(site, prefix, LISTORA_PROGRAM, {"-Q"}, env);
}

mkbbs::Bbs OneAreaBase() {
  mkbbs::Bbs bbs;
  mkbbs::AreaSpec area;
  area.name = "utils";
  area.downloadPath = "C:\\MAX\\FILE\\UTILS\\";
  area.description = "Utilities";
  area.files = {testsupport::MakeFile("PKZ204G.EXE", "The ZIP archiver")};
  bbs.areas = {area};
  return bbs;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The search indexes' summary lines; with standard input not a terminal they come on stdout.
const std::string kIndexLines = "0001 files indexed" + std::string(30, ' ') + "\r\n" +
                                "0001 files indexed" + std::string(30, ' ') + "\r\n";

TEST(FailureReport, CompleteRunExitsZeroAndSaysNothingOnStandardError) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  RunResult run = Listora(site);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kStart + kCountLine + kIndexLines);
  EXPECT_EQ(run.errors, "");
}

TEST(FailureReport, FatalStartUpErrorsNameTheHostPathAndTheReason) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  const std::string root = site.root();
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    std::string output;
    std::string errors;
  } cases[] = {
      {"configuration missing",
       {{"LISTORA_INI", root + "/Missing.Ini"}},
       kBanner + "\aERROR: Reading INI file(s)!\r\n",
       "listora: ERROR: Reading INI file(s)! -- tried " + root +
           "/Missing.Ini: No such file or directory\n"},
      {"MAXPATH folder missing (drive C: mapped elsewhere)",
       {{"LISTORA_DRIVES", "C=" + root + "/nowhere,W=" + site.web()}},
       kBanner + "Scanning BBS file areas..\r\n\aERROR: Area data file not found!\r\n",
       "listora: ERROR: Area data file not found! -- tried " + root +
           "/nowhere/MAX/Farea.Dat: No such file or directory\n"},
      {"drive C: not mapped",
       {{"LISTORA_DRIVES", "W=" + site.web()}},
       kBanner + "Scanning BBS file areas..\r\n\aERROR: Area data file not found!\r\n",
       "listora: ERROR: Area data file not found! -- tried /MAX/Farea.Dat: No such file or "
       "directory; drive C: is not in LISTORA_DRIVES, so it was taken from the root directory "
       "(map it with LISTORA_DRIVES='C=/host/folder')\n"},
  };
  for (const auto& c : cases) {
    RunResult run = Listora(site, c.env);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
  }
}

TEST(FailureReport, UnmappedOutputDriveFailsEveryPageAndIndexWithExitCode2) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  // HTMLPATH W:\ is taken from the root when W: is not mapped; a folder below it that does not
  // exist makes every page fail, whoever runs the test.
  std::ofstream(site.configPath(), std::ios::app) << "HTMLPATH=W:\\Lr-No-Such-Folder\\\n";
  RunResult run = Listora(site, {{"LISTORA_DRIVES", "C=" + site.root() + "/bbs/c"}});
  EXPECT_EQ(run.exitCode, 2);
  const std::string page = "W:\\Lr-No-Such-Folder\\Index.Html";
  EXPECT_EQ(run.output, kStart + "\aERROR: opening output file " + page + "\r\n" +
                            "0000 HTML files checked or generated\r\n");
  const std::string why =
      ": No such file or directory; drive W: is not in LISTORA_DRIVES, so it was taken from the "
      "root directory (map it with LISTORA_DRIVES='W=/host/folder')";
  EXPECT_EQ(Lines(run.errors),
            (std::vector<std::string>{
                "listora: ERROR: opening output file " + page +
                    " -- tried /Lr-No-Such-Folder/Index.Html" + why,
                "listora: index lrasrch.idx could not be created; the previous one stays -- "
                "tried /Lr-No-Such-Folder/lrasrch.Tmp" + why,
                "listora: index lrafind.idx could not be created; the previous one stays -- "
                "tried /Lr-No-Such-Folder/lrafind.Tmp" + why,
            }));
}

TEST(FailureReport, MissingAreaDatabaseWarnsWithThePathFoundWithoutRegardToCase) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  // The BBS's names are upper case, the host's lower case: the folders and files.idx are found
  // without regard to case, and the missing files.dat is reported under the folder found.
  const fs::path folder = fs::path(site.root()) / "bbs/c/max/file/utils";
  ASSERT_TRUE(fs::remove(folder / "files.dat"));
  RunResult run = Listora(site);
  // Pages were written: the area is only left out, so the run counts as complete.
  EXPECT_EQ(run.exitCode, 0);
  const std::string warning = "\a\r\nWARNING: C:\\MAX\\FILE\\UTILS\\FILES.DAT access failed!\r\n";
  const std::string noFiles = "0000 files indexed" + std::string(30, ' ') + "\r\n";
  EXPECT_EQ(run.output, kStart + warning + "0001 HTML files checked or generated\r\n" + warning +
                            noFiles + warning + noFiles);
  const std::string line =
      "listora: WARNING: C:\\MAX\\FILE\\UTILS\\FILES.DAT access failed! -- tried " +
      folder.string() + "/FILES.DAT: No such file or directory";
  EXPECT_EQ(Lines(run.errors), (std::vector<std::string>{line, line, line}));
}

TEST(FailureReport, IndexThatCannotBePutInPlaceGivesExitCode2) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  // A folder where the keyword index goes: the new index is built but cannot be renamed over it.
  fs::create_directories(fs::path(site.web()) / "lrasrch.idx" / "keep");
  RunResult run = Listora(site);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, kStart + kCountLine + kIndexLines);
  EXPECT_NE(run.errors.find("lrasrch.Tmp could not be renamed to " + site.web() + "/lrasrch.idx"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(fs::exists(fs::path(site.web()) / "lrafind.idx"));
}

// Root may write anywhere, so the test runs the generator as the unprivileged account "nobody"
// when it runs as root, and as itself otherwise.
TEST(FailureReport, FolderThatMayNotBeWrittenReportsPermissionDenied) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  // Everything readable and the folders passable for everyone; the web folder not writable.
  for (const auto& entry : fs::recursive_directory_iterator(site.root())) {
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::group_read |
                                      (entry.is_directory() ? fs::perms::others_exec |
                                                                  fs::perms::group_exec
                                                            : fs::perms::none),
                    fs::perm_options::add);
  }
  fs::permissions(site.root(), fs::perms::all, fs::perm_options::add);
  fs::permissions(site.web(), fs::perms::owner_write | fs::perms::group_write |
                                  fs::perms::others_write, fs::perm_options::remove);
  RunResult run = Listora(site, {}, prefix);
  fs::permissions(site.web(), fs::perms::owner_write, fs::perm_options::add);
  if (run.exitCode == 0) GTEST_SKIP() << "this account may write the folder anyway";
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, kStart + "\aERROR: opening output file W:\\Index.Html\r\n" +
                            "0000 HTML files checked or generated\r\n");
  const std::vector<std::string> lines = Lines(run.errors);
  ASSERT_EQ(lines.size(), 3u) << run.errors;
  EXPECT_EQ(lines[0], "listora: ERROR: opening output file W:\\Index.Html -- tried " + site.web() +
                          "/Index.Html: Permission denied");
  EXPECT_NE(lines[1].find("lrasrch.Tmp: Permission denied"), std::string::npos) << lines[1];
}

}  // namespace
