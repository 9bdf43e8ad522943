// The generator's start-up as an operator meets it: the real program, its switches, where it finds
// its configuration, and its fatal messages with their exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "run_program.h"

namespace {

using testsupport::ProgramResult;
using testsupport::RunProgram;
using testsupport::TempDir;

const std::string kBanner = "\r\nListora Version 1.11  ----  BBS HTML Page Generator\r\n\r\n";
const std::string kHelp =
    "    Syntax:  Listora  [-switch -switch ... ]\r\n\r\n"
    "\t -I<IniFile> Ini file path & name\r\n"
    "\t -A          All areas, no date comparison\r\n"
    "\t -Q          Quiet mode\r\n"
    "\t -V          Verbose mode\r\n"
    "\t -?          Program help screen\r\n"
    "\r\n";
// The switches the help screen does not list, on standard error after it.
const std::string kMoreSwitches =
    "Also:\n"
    "\t -D          Debug: where the Ini file name came from\n"
    "\t -h, --help  Program help screen\n"
    "\t --version   Program version (on standard error)\n";
const std::string kIniError = "\aERROR: Reading INI file(s)!\r\n";
// PresetSearchDateIsThirtyDaysBack cuts this text after its first newline to put in its own area
// header, so TEMPLATEAREAHDR has to stay the first line.
const std::string kAreaTemplates =
    "TEMPLATEAREAHDR=<h1>%PAGENAME%</h1>\n"
    "TEMPLATEAREAITM=<p>%AREANAME%</p>\n"
    "TEMPLATEAREAFTR=</body>\n"
    "TEMPLATEFILEHDR=<h1>%AREANAME%</h1>\n"
    "TEMPLATEFILEITM=<p>%FILENAME%</p>\n"
    "TEMPLATEFILEFTR=</body>\n";

// Runs the generator in `dir` with no LISTORA_INI and no LISTORA_DRIVES unless given.
ProgramResult Listora(const TempDir& dir, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      const std::string& program = LISTORA_BIN) {
  std::vector<std::string> unset = {"LISTORA_DRIVES"};
  // The test is for the key, not its value: a test that passes LISTORA_INI with nothing in it
  // still hands the variable to the program.
  if (!env.count("LISTORA_INI")) unset.push_back("LISTORA_INI");
  return RunProgram(program, args, env, unset, dir.path());
}

// A copy of the program in a folder of the temp dir, so a pointer file can stand beside it.
std::string CopyProgramTo(const TempDir& dir, const std::string& folder) {
  std::filesystem::path target = std::filesystem::path(dir.path()) / folder / "listora";
  // copy_file does not create folders, so the parent must exist first. It also throws when the
  // target is already there, which allows one copy per folder of a TempDir.
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(LISTORA_BIN, target);
  return target.string();
}

// Runs the generator as Listora does, with its standard error caught in `errors`.
ProgramResult ListoraCatchingErrors(const TempDir& dir, std::vector<std::string> args,
                                    const std::map<std::string, std::string>& env,
                                    std::string& errors) {
  const std::string errorFile = dir.path() + "/stderr.txt";
  std::vector<std::string> shellArgs = {"-c", "exec \"$@\" 2>\"$LR_ERRORS\"", "sh", LISTORA_BIN};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  std::map<std::string, std::string> shellEnv = env;
  shellEnv["LR_ERRORS"] = errorFile;
  ProgramResult result = Listora(dir, shellArgs, shellEnv, "/bin/sh");
  std::ifstream in(errorFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  errors = text.str();
  return result;
}

// The help screen answers -?, -h, --help and --version with success, and a command line it does
// not understand with exit code 3, so that a batch job learns that nothing ran; standard error
// then names the argument it stopped at, and lists the switches the screen does not.
TEST(Startup, HelpScreenForHelpSwitchAndEveryUnknownArgument) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string errors;
  } cases[] = {
      {{"-?"}, 0, ""},
      {{"/?"}, 0, ""},
      {{"-h"}, 0, ""},
      {{"/H"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"--version"}, 0, "listora (Listora) 1.11\n"},
      {{"-A", "--version", "x"}, 0, "listora (Listora) 1.11\n"},
      {{"-X"}, 3, "listora: unknown switch -X\n"},
      {{"-"}, 3, "listora: unknown switch -\n"},
      {{"/"}, 3, "listora: unknown switch /\n"},
      {{"-help"}, 3, "listora: unknown switch -help\n"},
      {{"word"}, 3, "listora: not a switch: word\n"},
      {{"-I", "/x.ini"}, 3,
       "listora: -I takes the configuration file joined to it, without a space "
       "(-I/etc/listora/Listora.Ini)\nlistora: unknown switch /x.ini\n"},
      {{"-A", "foo"}, 3, "listora: not a switch: foo\n"},
      {{"foo", "-?"}, 3, "listora: not a switch: foo\n"},
  };
  for (const auto& c : cases) {
    std::string errors;
    ProgramResult result = ListoraCatchingErrors(dir, c.args, {}, errors);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
    EXPECT_EQ(result.output, kBanner + kHelp) << c.args.back();
    EXPECT_EQ(errors, c.errors + kMoreSwitches) << c.args.back();
  }
}

// -I takes its name joined to it; a later -I replaces an earlier one, and -I alone is the empty
// name, which fails to open.
TEST(Startup, ConfigurationNameJoinedToTheSwitch) {
  TempDir dir;
  const std::string path = dir.path() + "/my.ini";
  const struct {
    std::vector<std::string> args;
    std::string usedName;
  } cases[] = {
      {{"-D", "-I" + path}, path},
      {{"-D", "/i" + path}, path},
      {{"-D", "-Ifirst.ini", "-Isecond.ini"}, "second.ini"},
      {{"-D", "-I"}, ""},
  };
  for (const auto& c : cases) {
    std::string errors;
    ProgramResult result = ListoraCatchingErrors(dir, c.args, {}, errors);
    EXPECT_EQ(result.exitCode, 1) << c.args.back();  // no such file: the name is what counts
    EXPECT_NE(result.output.find("DEBUG: Using INI name: " + c.usedName + "\r\n" + kIniError),
              std::string::npos)
        << result.output;
  }
}

// The temp dir holds no missing.ini, so reading the configuration first would end in the INI error
// with exit code 1. Help wins here although its switch comes last, after switches in both styles
// and both cases.
TEST(Startup, HelpComesBeforeTheConfigurationIsRead) {
  TempDir dir;
  ProgramResult result = Listora(dir, {"-Imissing.ini", "-q", "/A", "-?"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, kBanner + kHelp);
}

TEST(Startup, NoConfigurationAnywhereIsFatal) {
  TempDir dir;
  ProgramResult result = Listora(dir, {});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kBanner + kIniError);
}

// The pointer file beside the program copy and Listora.Ini in the temp dir are decoys. A program
// that fell through to a later source would name one of them in its DEBUG lines.
TEST(Startup, EmptyEnvironmentNameCountsAsSet) {
  TempDir dir;
  std::string program = CopyProgramTo(dir, "bin");
  dir.Write("bin/Listora.Ptr", "LISTORA_INI=from-pointer.ini\r\n");
  dir.Write("Listora.Ini", "[LISTORA]\n");
  ProgramResult result = Listora(dir, {"-D"}, {{"LISTORA_INI", ""}}, program);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kBanner +
                               "DEBUG: Got LISTORA_INI env INI name: \r\n"
                               "DEBUG: Using INI name: \r\n" +
                               kIniError);
}

TEST(Startup, EmptyEnvironmentNameIsNamedOnStandardError) {
  TempDir dir;
  dir.Write("Listora.Ini", "[LISTORA]\n");
  std::string errors;
  ProgramResult result = ListoraCatchingErrors(dir, {}, {{"LISTORA_INI", ""}}, errors);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kBanner + kIniError);
  EXPECT_NE(errors.find("listora: LISTORA_INI is set but empty; unset it, or name the "
                        "configuration file\n"),
            std::string::npos)
      << errors;
  // A name given with -I is no empty variable's fault.
  ListoraCatchingErrors(dir, {"-Imissing.ini"}, {{"LISTORA_INI", ""}}, errors);
  EXPECT_EQ(errors.find("LISTORA_INI is set but empty"), std::string::npos) << errors;
}

// The environment name is still reported, but the name used comes from the last -I switch:
// first.ini appears nowhere in the output, and Second.ini keeps its capital letter.
TEST(Startup, SwitchNameReplacesEnvironmentNameAndDebugShowsBoth) {
  TempDir dir;
  ProgramResult result =
      Listora(dir, {"-d", "-Ifirst.ini", "/iSecond.ini"}, {{"LISTORA_INI", "env.ini"}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kBanner +
                               "DEBUG: Got LISTORA_INI env INI name: env.ini\r\n"
                               "DEBUG: Using INI name: Second.ini\r\n" +
                               kIniError);
}

TEST(Startup, DefaultNameWhenNothingElseNamesOne) {
  TempDir dir;
  ProgramResult result = Listora(dir, {"-D"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, kBanner +
                               "DEBUG: Got LRAINIDEFNAME INI name: Listora.Ini\r\n"
                               "DEBUG: Using INI name: Listora.Ini\r\n" +
                               kIniError);
}

TEST(Startup, PointerFileRules) {
  struct Case {
    const char* folder;     // where the program copy lives
    const char* ptrFolder;  // where the pointer file is looked for
    const char* content;
    const char* name;  // expected name, or nullptr for the default
  } cases[] = {
      {"bin", "bin", "; LISTORA_INI=comment.ini\nLISTORA_INI=first.ini\nlistora_ini second.ini\n",
       "second.ini"},
      {"bin", "bin", "LISTORA_INI = kept.ini\r\n[Other]\r\nLISTORA_INI=ignored.ini\r\n",
       "kept.ini"},
      {"bin", "bin", "LISTORA_INI\nOTHER=x.ini\n\n", nullptr},
      {"LISTORA.DIR/bin", ".", "LISTORA_INI=top.ini\n", "top.ini"},
      {"bin", "bin", "", nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string program = CopyProgramTo(dir, c.folder);
    dir.Write(std::string(c.ptrFolder) + "/Listora.Ptr", c.content);
    ProgramResult result = Listora(dir, {"-D"}, {}, program);
    EXPECT_EQ(result.exitCode, 1) << c.content;  // no configuration file by any of these names
    std::string expected =
        c.name != nullptr ? std::string("DEBUG: Got Listora.Ptr INI name: ") + c.name + "\r\n"
                          : std::string("DEBUG: Got LRAINIDEFNAME INI name: Listora.Ini\r\n");
    EXPECT_NE(result.output.find(expected), std::string::npos) << c.content << result.output;
  }
}

// The first configuration has no template at all. The second has the area and file templates but,
// unlike the next test, does not turn sites off, so the run gets as far as the sites check.
TEST(Startup, TemplateChecksAreFatal) {
  struct Case {
    std::string ini;
    std::string tail;
  } cases[] = {
      {"[LISTORA]\nHTMLPATH=out\n", "\aERROR: No output templates found!\r\n"},
      {"[LISTORA]\n" + kAreaTemplates, "\aERROR: No sites template found!\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("Listora.Ini", c.ini);
    ProgramResult result = Listora(dir, {});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, kBanner + c.tail);
  }
}

// SITESENABLE=no carries the run past the sites template check, and MAXPATH names a folder that
// does not exist. The underscore in Blue_Sky is printed as a space, and the scheme and scanning
// lines appear despite -q.
TEST(Startup, MissingAreaFileIsFatalAfterTheOutputScheme) {
  TempDir dir;
  dir.Write("my.ini", "[LISTORA]\nSITESENABLE=no\nMAXPATH=nowhere\n"
                      "TEMPLATEVAR=%varschemenm% Blue_Sky\n" + kAreaTemplates);
  ProgramResult result = Listora(dir, {"-Imy.ini", "-q", "/a"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output,
            kBanner +
                "Output scheme: Blue Sky\r\n"
                "Scanning BBS file areas..\r\n\aERROR: Area data file not found!\r\n");
}

}  // namespace

namespace {

// The search form of the generated pages offers the date thirty days before the day of the run.
TEST(Startup, PresetSearchDateIsThirtyDaysBack) {
  // The first case crosses the leap day: 1 March less one day is 29 February, less 29 more is 31
  // January. The second crosses the year's end, and the third runs late in the evening.
  struct Case {
    const char* today;
    const char* formDate;
  } cases[] = {
      {"2024-03-01 12:00:00", "2024-01-31"},
      {"2024-01-15 08:00:00", "2023-12-16"},
      {"2024-03-10 23:00:00", "2024-02-09"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("Listora.Ini",
              "[LISTORA]\nSITESENABLE=NO\nFINDENABLE=YES\nMAXPATH=.\nHTMLPATH=out\n"
              "TEMPLATEAREAHDR=%SEARCHFORM%\n" +
                  kAreaTemplates.substr(kAreaTemplates.find('\n') + 1));
    // The file must exist, or the run stops with the missing area data error.
    dir.Write("Farea.Dat", "");
    std::filesystem::create_directories(dir.path() + "/out");
    // libfaketime is preloaded, so a sanitizer runtime would not come first in the library list.
    // The ASAN option switches off the check that would otherwise stop such a build at its start.
    ProgramResult result = RunProgram("/usr/bin/faketime", {c.today, LISTORA_BIN},
                                      {{"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                                      {"LISTORA_INI", "LISTORA_DRIVES"}, dir.path());
    // A failed run ends the test here, before a page that may not exist is read.
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::string page = dir.Read("out/Index.Html");
    EXPECT_NE(page.find(std::string("VALUE=\"") + c.formDate + "\""), std::string::npos)
        << c.today << "\n" << page;
  }
}

}  // namespace
