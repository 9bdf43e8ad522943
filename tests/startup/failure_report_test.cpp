// What an operator learns when a run fails: the console lines stay exactly as they were, each
// error or warning gets one line on standard error naming the host path tried and the system's
// reason, and the exit code says whether every page and index file was written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "skip.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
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
            const std::vector<std::string>& prefix = {},
            const std::string& program = LISTORA_PROGRAM) {
  std::map<std::string, std::string> env = site.Environment();
  for (const auto& [name, value] : extraEnv) env[name] = value;
  return RunCapturingErrors(site, prefix, program, {"-Q"}, env);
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
  const std::string folder = "W:\\Lr-No-Such-Folder\\";
  const std::string page = folder + "Index.Html";
  EXPECT_EQ(run.output, kStart + "\aERROR: opening output file " + page + "\r\n" +
                            "0000 HTML files checked or generated\r\n" +
                            "\aERROR: opening output file " + folder + "lrasrch.idx\r\n" +
                            "\aERROR: opening output file " + folder + "lrafind.idx\r\n");
  const std::string why =
      ": No such file or directory; drive W: is not in LISTORA_DRIVES, so it was taken from the "
      "root directory (map it with LISTORA_DRIVES='W=/host/folder')";
  EXPECT_EQ(Lines(run.errors), (std::vector<std::string>{
                                   "listora: ERROR: opening output file " + page +
                                       " -- tried /Lr-No-Such-Folder/Index.Html.Tmp" + why,
                                   "listora: ERROR: opening output file " + folder +
                                       "lrasrch.idx -- tried /Lr-No-Such-Folder/lrasrch.Tmp" + why,
                                   "listora: ERROR: opening output file " + folder +
                                       "lrafind.idx -- tried /Lr-No-Such-Folder/lrafind.Tmp" + why,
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
  const std::string indexed = "0001 files indexed" + std::string(30, ' ') + "\r\n";
  EXPECT_EQ(run.output, kStart + kCountLine + indexed +
                            "\aERROR: writing output file W:\\lrasrch.idx\r\n" + indexed);
  EXPECT_EQ(run.errors, "listora: ERROR: writing output file W:\\lrasrch.idx -- tried " +
                            site.web() + "/lrasrch.idx: Is a directory\n");
  EXPECT_TRUE(fs::exists(fs::path(site.web()) / "lrafind.idx"));
}

// A dot in the name of HTMLPATH's folder ("W:\\WEB.OUT\\") leaves the indexes' temporary and
// run files beside the indexes, named after each index's own file. A folder W:\\WEB.Tmp, where a
// cut of the whole path at its first dot would put the temporary file of both indexes, is left
// alone, and the run builds both.
TEST(FailureReport, DottedOutputFolderBuildsTheIndexesInIt) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  const fs::path web(site.web());
  for (const char* folder : {"WEB.OUT", "WEB.Tmp", "WEB.Run"}) fs::create_directory(web / folder);
  std::ofstream(site.configPath(), std::ios::app) << "HTMLPATH=W:\\WEB.OUT\\\n";
  RunResult run = Listora(site);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kStart + kCountLine + kIndexLines);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(site.ReadIndex("WEB.OUT/lrafind.idx"),
            (std::vector<testsupport::IndexEntry>{{"19990101", 0}}));
  EXPECT_EQ(site.ReadIndex("WEB.OUT/lrasrch.idx").size(), 3u);  // the name, "ZIP", "archiver"
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(web)) {
    names.insert(fs::relative(entry.path(), web).string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"WEB.OUT", "WEB.Run", "WEB.Tmp", "WEB.OUT/Index.Html",
                                          "WEB.OUT/Utils.Html", "WEB.OUT/lrafind.idx",
                                          "WEB.OUT/lrasrch.idx"}));
}

std::map<std::string, std::string> ReadFolder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().filename().string()] = bytes.str();
  }
  return files;
}

void SetAge(const fs::path& path, std::chrono::minutes age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

// A disk that fills up during a run, here a file size limit of 4096 bytes (with the signal it
// raises ignored, a write past it fails as on a full disk). The listing that outgrew the limit
// keeps its previous page and that page's date, so the next run finds it outdated and writes it;
// the search indexes keep their previous files; nothing temporary stays behind.
TEST(FailureReport, FullDiskKeepsThePreviousPagesAndIndexesUntilTheNextRunRepairsThem) {
  BbsSite site(kTemplates);
  mkbbs::Bbs bbs = OneAreaBase();
  ASSERT_TRUE(site.WriteBase(bbs));
  ASSERT_EQ(Listora(site).exitCode, 0);
  const std::map<std::string, std::string> before = ReadFolder(site.web());

  // Yesterday's pages; the file base has changed since and now holds 401 files.
  for (int i = 1; i <= 400; ++i) {
    bbs.areas[0].files.push_back(testsupport::MakeFile("F" + std::to_string(i) + ".ZIP", "x"));
  }
  ASSERT_TRUE(site.WriteBase(bbs));
  for (const auto& entry : fs::directory_iterator(site.web())) SetAge(entry.path(), 24h);
  const fs::path base = fs::path(site.root()) / "bbs/c/max/file/utils";
  for (const auto& entry : fs::directory_iterator(base)) SetAge(entry.path(), 1h);

  const std::vector<std::string> fullDisk = {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh",
                                             "/usr/bin/prlimit", "--fsize=4096", "--"};
  RunResult run = Listora(site, {}, fullDisk);
  EXPECT_EQ(run.exitCode, 2);
  const std::string indexed = "0401 files indexed" + std::string(30, ' ') + "\r\n";
  EXPECT_EQ(run.output, kStart + "\aERROR: writing output file W:\\Utils.Html\r\n" +
                            "0001 HTML files checked or generated\r\n" + indexed +
                            "\aERROR: writing output file W:\\lrasrch.idx\r\n" + indexed +
                            "\aERROR: writing output file W:\\lrafind.idx\r\n");
  const std::string web = site.web();
  EXPECT_EQ(Lines(run.errors), (std::vector<std::string>{
                                   "listora: ERROR: writing output file W:\\Utils.Html -- tried " +
                                       web + "/Utils.Html.Tmp: File too large",
                                   "listora: ERROR: writing output file W:\\lrasrch.idx -- tried " +
                                       web + "/lrasrch.Tmp: File too large",
                                   "listora: ERROR: writing output file W:\\lrafind.idx -- tried " +
                                       web + "/lrafind.Tmp: File too large",
                               }));
  std::map<std::string, std::string> after = ReadFolder(site.web());
  for (const char* name : {"Utils.Html", "lrasrch.idx", "lrafind.idx"}) {
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
  EXPECT_EQ(after.at("Index.Html").find("Utils"), std::string::npos) << "an area without pages";
  EXPECT_EQ(after.size(), before.size());  // no temporary file, no later page of the listing

  RunResult next = Listora(site);
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_EQ(next.errors, "");
  after = ReadFolder(site.web());
  EXPECT_EQ(after.at("Index.Html"), before.at("Index.Html"));
  EXPECT_NE(after.at("Utils.Html"), before.at("Utils.Html"));
  EXPECT_EQ(after.count("Utils02.Html"), 1u);
  EXPECT_EQ(site.ReadIndex("lrafind.idx").size(), 401u);
}

// Root may write anywhere, so the test runs the generator as the unprivileged account "nobody"
// when it runs as root, and as itself otherwise. That account runs a copy of the program in the
// site's folder: the build folder may lie where only its owner may enter (/root).
TEST(FailureReport, FolderThatMayNotBeWrittenReportsPermissionDenied) {
  BbsSite site(kTemplates);
  ASSERT_TRUE(site.WriteBase(OneAreaBase()));
  const std::string program = site.root() + "/listora";
  fs::copy_file(LISTORA_PROGRAM, program);
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) LISTORA_SKIP("setpriv is needed to drop root");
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
  RunResult run = Listora(site, {}, prefix, program);
  fs::permissions(site.web(), fs::perms::owner_write, fs::perm_options::add);
  if (run.exitCode == 0) LISTORA_SKIP("this account may write the folder anyway");
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, kStart + "\aERROR: opening output file W:\\Index.Html\r\n" +
                            "0000 HTML files checked or generated\r\n" +
                            "\aERROR: opening output file W:\\lrasrch.idx\r\n" +
                            "\aERROR: opening output file W:\\lrafind.idx\r\n");
  const std::vector<std::string> lines = Lines(run.errors);
  ASSERT_EQ(lines.size(), 3u) << run.errors;
  EXPECT_EQ(lines[0], "listora: ERROR: opening output file W:\\Index.Html -- tried " + site.web() +
                          "/Index.Html.Tmp: Permission denied");
  EXPECT_NE(lines[1].find("lrasrch.Tmp: Permission denied"), std::string::npos) << lines[1];
}

}  // namespace
