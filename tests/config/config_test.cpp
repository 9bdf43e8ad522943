// Defaults, the line syntax, sections, single-valued keys, MAPDRIVE, INCLUDE and hostile files.
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "platform/platform.h"

namespace config_test {
namespace {

using config::Settings;

// The defaults an operator reads in listora.ini(5): each key's "Default:" there, as text ("empty"
// is "", "off" and "on" are 0 and 1, a number stands for itself). Keys whose default is a
// sentence (CGISRVRPATH) are not read.
std::map<std::string, std::string> ManualDefaults() {
  std::ifstream in(LISTORA_INI_MANUAL);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::map<std::string, std::string> defaults;
  std::string key;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".BI ", 0) == 0 && line.find('=') != std::string::npos) {
      key = line.substr(4, line.find('=') - 4);
      if (!key.empty() && key[0] == '"') key.erase(0, 1);
      continue;
    }
    if (key.empty() || line.rfind("Default:", 0) != 0) continue;
    std::string value = line.substr(8);
    if (value.empty() && i + 1 < lines.size()) value = lines[i + 1];  // .BR value .
    if (value.rfind(".BR ", 0) == 0 && value.size() > 6) {
      value = value.substr(4, value.size() - 6);
      if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    } else {
      value.erase(0, value.find_first_not_of(' '));
      if (value.rfind("empty.", 0) == 0 || value.rfind("empty (", 0) == 0) {
        value = "";
      } else if (value == "off.") {
        value = "0";
      } else if (value == "on.") {
        value = "1";
      } else if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0])) &&
                 value.back() == '.') {
        value.pop_back();
      } else {
        value = "?";  // a sentence
      }
    }
    if (value != "?") defaults[key] = value;
    key.clear();
  }
  return defaults;
}

TEST(LoadDefaultsTest, SetsTheValuesOfTheManualPageAndClearsTheRest) {
  const std::map<std::string, std::string> manual = ManualDefaults();
  Settings s;
  std::memset(s.MAXPATH, 'x', sizeof s.MAXPATH);
  std::memset(s.CHARSET, 'x', sizeof s.CHARSET);
  s.driveMapCount = 7;
  s.SEARCHENABLE = 1;
  s.SEARCHSUGGEST = 1;
  s.FEEDDAYS = 99;
  s.CharMap.fill(0);
  s.templates[config::kAreaHeader].push_back("old");
  config::LoadDefaults(s);
  auto text = [](const char* value) { return std::string(value); };
  auto number = [](auto value) { return std::to_string(value); };
  const std::map<std::string, std::string> loaded = {
      {"MAXPATH", text(s.MAXPATH)},
      {"AREADATFILE", text(s.AREADATFILE)},
      {"INCLUDECDROM", number(s.INCLUDECDROM)},
      {"LISTPRIVBELOW", text(s.LISTPRIVBELOW)},
      {"LISTKEYAREAS", number(s.LISTKEYAREAS)},
      {"MAXAREAFILES", number(s.MAXAREAFILES)},
      {"HTMLPATH", text(s.HTMLPATH)},
      {"HTMLFILE", text(s.HTMLFILE)},
      {"HTMLEXTENSION", text(s.HTMLEXTENSION)},
      {"HTMLLINKPATH", text(s.HTMLLINKPATH)},
      {"FILELINKPATH", text(s.FILELINKPATH)},
      {"HTMLTITLE", text(s.HTMLTITLE)},
      {"HTMLHEADING", text(s.HTMLHEADING)},
      {"RETURNLINKTITLE", text(s.RETURNLINKTITLE)},
      {"RETURNLINKPATH", text(s.RETURNLINKPATH)},
      {"BACKGROUNDIMAGE", text(s.BACKGROUNDIMAGE)},
      {"HTMLMAST", text(s.HTMLMAST)},
      {"SEARCHENABLE", number(s.SEARCHENABLE)},
      {"SEARCHINDEXFILE", text(s.SEARCHINDEXFILE)},
      {"FINDENABLE", number(s.FINDENABLE)},
      {"FINDINDEXFILE", text(s.FINDINDEXFILE)},
      {"SEARCHWORKLIMIT", number(s.SEARCHWORKLIMIT)},
      {"SEARCHSUGGEST", number(s.SEARCHSUGGEST)},
      {"SITESENABLE", number(s.SITESENABLE)},
      {"SITESLOCALSUPPORT", number(s.SITESLOCALSUPPORT)},
      {"SITESFILE", text(s.SITESFILE)},
      {"FEEDENABLE", number(s.FEEDENABLE)},
      {"FEEDFILE", text(s.FEEDFILE)},
      {"FEEDDAYS", number(s.FEEDDAYS)},
      {"FEEDMAX", number(s.FEEDMAX)},
      {"FEEDBASEURL", text(s.FEEDBASEURL)},
      {"NEWFILESPAGE", text(s.NEWFILESPAGE)},
      {"OPENSEARCH", number(s.OPENSEARCH)},
      {"STATICSEARCH", number(s.STATICSEARCH)},
      {"CONTENTSENABLE", number(s.CONTENTSENABLE)},
      {"CONTENTSSECONDS", number(s.CONTENTSSECONDS)},
      {"CONTENTSOTHERSECONDS", number(s.CONTENTSOTHERSECONDS)},
      {"CONTENTSREADERS", number(s.CONTENTSREADERS)},
      {"GENERATORTHREADS", number(s.GENERATORTHREADS)},
      {"CHARSET", text(s.CHARSET)},
      {"CHARALLOWHIBIT", number(s.CHARALLOWHIBIT)},
  };
  // Every key the manual gives a plain default for is compared, and the other way round.
  EXPECT_EQ(loaded.size(), manual.size());
  for (const auto& [key, value] : manual) {
    ASSERT_EQ(loaded.count(key), 1u) << key << " is documented with a default but not checked";
    EXPECT_EQ(loaded.at(key), value) << key;
  }
  EXPECT_STREQ(s.CGISRVRPATH, "");  // "empty, which stands for" the search program's own name
  EXPECT_EQ(s.driveMapCount, 0);
  EXPECT_TRUE(s.templates[config::kAreaHeader].empty());
  EXPECT_TRUE(s.sites.empty());
  EXPECT_TRUE(s.templateVars.empty());
  for (int i = 0; i < 256; ++i) EXPECT_EQ(s.CharMap[i], i);  // "every character maps to itself"
}

// The comparison ignores case but takes the whole word, which is why "YESS", "ON." and the bare
// "Y" count as off. "1" and "TRUE" are off as well, so a flag cannot be switched on with them.
TEST(IsOnTest, OnlyYesAndOnInAnyCase) {
  for (const char* on : {"YES", "yes", "Yes", "ON", "on", "oN"}) {
    EXPECT_TRUE(config::IsOn(on)) << on;
  }
  for (const char* off : {"1", "TRUE", "no", "OFF", "", "YESS", "ON.", "Y"}) {
    EXPECT_FALSE(config::IsOn(off)) << off;
  }
}

// ---- Text keys ------------------------------------------------------------------------------

struct TextCase {
  const char* line;
  // Returns a pointer into the Settings it is given, so it has to be called after the read for the
  // row to see the new value.
  char* (*field)(Settings&);
  const char* expected;
};

// The lambda captures nothing and so converts to the plain function pointer in TextCase. The array
// member decays to char*, which lets fields of different sizes share one table.
#define FIELD(name) [](Settings& s) -> char* { return s.name; }

TEST_F(ConfigFileTest, TextKeysStoreTheirNormalisedValue) {
  // A value ends at its first blank, so "My BBS Files" gives "My" and titles write their spaces as
  // underscores; paths keep theirs. HTMLPATH gains a backslash unless it ends in either slash.
  // Link prefixes accept only "/" as their end, which turns "C:\x\" into "C:\x\/". HTMLFILE is cut
  // at its first dot, so "a.b.c" gives "a". A run of blanks, tabs and "=" separates key from
  // value.
  const TextCase cases[] = {
      {"htmlpath = C:\\WWW", FIELD(HTMLPATH), "C:\\WWW\\"},
      {"HTMLPATH=C:\\WWW\\", FIELD(HTMLPATH), "C:\\WWW\\"},
      {"HTMLPATH=/srv/www/", FIELD(HTMLPATH), "/srv/www/"},
      {"HTMLPATH=/srv/www", FIELD(HTMLPATH), "/srv/www\\"},
      {"HtmlPath\t\tD:\\Out", FIELD(HTMLPATH), "D:\\Out\\"},
      {"HTMLFILE=Main.Htm", FIELD(HTMLFILE), "Main"},
      {"HTMLFILE=a.b.c", FIELD(HTMLFILE), "a"},
      {"HTMLFILE=Files", FIELD(HTMLFILE), "Files"},
      {"HTMLEXTENSION=htm", FIELD(HTMLEXTENSION), "htm"},
      {"HTMLLINKPATH=/files", FIELD(HTMLLINKPATH), "/files/"},
      {"HTMLLINKPATH=/files/", FIELD(HTMLLINKPATH), "/files/"},
      {"HTMLLINKPATH=C:\\x\\", FIELD(HTMLLINKPATH), "C:\\x\\/"},
      {"FILELINKPATH=http://bbs/dl", FIELD(FILELINKPATH), "http://bbs/dl/"},
      {"HTMLTITLE=My_BBS_Files", FIELD(HTMLTITLE), "My BBS Files"},
      {"HTMLTITLE=My BBS Files", FIELD(HTMLTITLE), "My"},
      {"HTMLHEADING=__A_", FIELD(HTMLHEADING), "  A "},
      {"RETURNLINKTITLE=Back_Home", FIELD(RETURNLINKTITLE), "Back Home"},
      {"RETURNLINKPATH=/index_2.html", FIELD(RETURNLINKPATH), "/index_2.html"},
      {"MAXPATH=C:\\Max", FIELD(MAXPATH), "C:\\Max"},
      {"AREADATFILE=AREA.DAT", FIELD(AREADATFILE), "AREA.DAT"},
      {"LISTPRIVBELOW=Sysop", FIELD(LISTPRIVBELOW), "Sysop"},
      {"CGISRVRPATH=/cgi-bin/sorvind", FIELD(CGISRVRPATH), "/cgi-bin/sorvind"},
      {"BACKGROUNDIMAGE=bg_1.gif", FIELD(BACKGROUNDIMAGE), "bg_1.gif"},
      {"HTMLMAST=mast.gif", FIELD(HTMLMAST), "mast.gif"},
      {"SEARCHINDEXFILE=k.idx", FIELD(SEARCHINDEXFILE), "k.idx"},
      {"FINDINDEXFILE=d.idx", FIELD(FINDINDEXFILE), "d.idx"},
      {"SITESFILE=Sites", FIELD(SITESFILE), "Sites"},
      {"MAXPATH==  =C:\\Max  ; trailing words are ignored", FIELD(MAXPATH), "C:\\Max"},
      {"HTMLTITLE=", FIELD(HTMLTITLE), "BBS File Listing"},    // no value: the line is ignored
      {"HTMLLINKPATH =  ", FIELD(HTMLLINKPATH), ""},
      {"HTMLTITLEX=Other", FIELD(HTMLTITLE), "BBS File Listing"},  // not a key
      {"; HTMLTITLE=Other", FIELD(HTMLTITLE), "BBS File Listing"},
      {";HTMLTITLE=Other", FIELD(HTMLTITLE), "BBS File Listing"},
  };
  // Defaults are loaded again for each row because several rows expect an ignored line to leave
  // the built-in value, which an earlier row may have replaced.
  for (const TextCase& c : cases) {
    config::LoadDefaults(settings_);
    // An ASSERT that fails inside ReadBody returns from ReadBody alone, so the loop goes on and
    // the comparison below still names the line.
    ReadBody(std::string(c.line) + "\n");
    EXPECT_STREQ(c.field(settings_), c.expected) << c.line;
  }
}

// "HTMLLINKPATH=" has no value and is skipped, so it cannot be used to clear a setting: "/files/"
// from the first line stays. With two real values the last one wins.
TEST_F(ConfigFileTest, LaterLineReplacesAndEmptyValueKeepsTheEarlierOne) {
  ReadBody("HTMLLINKPATH=/files\nHTMLLINKPATH=\nHTMLTITLE=One\nHTMLTITLE=Two\n");
  EXPECT_STREQ(settings_.HTMLLINKPATH, "/files/");
  EXPECT_STREQ(settings_.HTMLTITLE, "Two");
}

// The extension typed into HTMLFILE is dropped at the dot, so joining the two fields gives
// "Main.htm" and not "Main.Htm.htm".
TEST_F(ConfigFileTest, HtmlFileAndExtensionMakeTheMainPageName) {
  ReadBody("HTMLFILE=Main.Htm\nHTMLEXTENSION=htm\n");
  EXPECT_EQ(std::string(settings_.HTMLFILE) + "." + settings_.HTMLEXTENSION, "Main.htm");
}

TEST_F(ConfigFileTest, ValuesLongerThanTheirFieldAreCutToIt) {
  // With the longest key here a line has 313 characters, below the 511 at which lines are split,
  // so any shortening seen comes from the field size.
  const std::string long300(300, 'a');
  ReadBody("MAXPATH=" + long300 + "\nAREADATFILE=" + long300 + "\nHTMLPATH=" + long300 +
           "\nHTMLLINKPATH=" + long300 + "\nHTMLFILE=" + long300 + "\nHTMLTITLE=" + long300 + "\n");
  // The last byte of a field is kept for the NUL: 127 characters are stored here and 39 in the
  // shorter name fields.
  EXPECT_EQ(std::string(settings_.MAXPATH), std::string(127, 'a'));
  EXPECT_EQ(std::string(settings_.AREADATFILE), std::string(39, 'a'));
  EXPECT_EQ(std::string(settings_.HTMLFILE), std::string(39, 'a'));
  EXPECT_EQ(std::string(settings_.HTMLTITLE), std::string(127, 'a'));
  // A directory or link prefix that fills its field still ends with its separator.
  EXPECT_EQ(std::string(settings_.HTMLPATH), std::string(126, 'a') + "\\");
  // The text gives up one more character to make room for the separator: 126 letters plus "/" are
  // the 127 the field can hold. Code that appends a file name to the prefix would otherwise join
  // the two names.
  EXPECT_EQ(std::string(settings_.HTMLLINKPATH), std::string(126, 'a') + "/");
  // The neighbours of the cut fields are untouched.
  EXPECT_EQ(settings_.INCLUDECDROM, 0u);
  EXPECT_STREQ(settings_.LISTPRIVBELOW, "Extra");
  EXPECT_STREQ(settings_.HTMLEXTENSION, "Html");
  EXPECT_STREQ(settings_.HTMLHEADING, "BBS File Areas");
}

// The first value is 126 letters and its own backslash, 127 in all, so it fits as written and must
// neither be cut nor gain a second separator.
TEST_F(ConfigFileTest, ExactlyFittingDirectoryKeepsItsLastCharacter) {
  ReadBody("HTMLPATH=" + std::string(126, 'b') + "\\\n");
  EXPECT_EQ(std::string(settings_.HTMLPATH), std::string(126, 'b') + "\\");
  // A shorter value goes over a longer one without new defaults in between. 125 letters plus the
  // added backslash make 126, and nothing of the earlier text may show after them.
  ReadBody("HTMLPATH=" + std::string(125, 'c') + "\n");
  EXPECT_EQ(std::string(settings_.HTMLPATH), std::string(125, 'c') + "\\");
}

// ---- Flags ----------------------------------------------------------------------------------

TEST_F(ConfigFileTest, BooleanKeys) {
  struct FlagCase {
    const char* key;
    // A pointer to member lets one loop set and read the same flag in settings_ for every key in
    // the table.
    std::uint32_t Settings::*field;
  };
  const FlagCase flags[] = {
      {"INCLUDECDROM", &Settings::INCLUDECDROM},
      {"LISTKEYAREAS", &Settings::LISTKEYAREAS},
      {"SEARCHENABLE", &Settings::SEARCHENABLE},
      {"FINDENABLE", &Settings::FINDENABLE},
      {"SITESENABLE", &Settings::SITESENABLE},
      {"SITESLOCALSUPPORT", &Settings::SITESLOCALSUPPORT},
      {"CHARALLOWHIBIT", &Settings::CHARALLOWHIBIT},
  };
  // A word other than yes or on is not ignored: it stores 0. "SITESENABLE=1" therefore turns off a
  // flag that is on by default.
  const std::pair<const char*, std::uint32_t> values[] = {{"yes", 1}, {"On", 1},  {"YES", 1},
                                                          {"on", 1},  {"1", 0},   {"TRUE", 0},
                                                          {"no", 0},  {"Off", 0}, {"yess", 0}};
  for (const FlagCase& flag : flags) {
    for (const auto& [value, expected] : values) {
      config::LoadDefaults(settings_);
      // The flag starts at the opposite of what is expected, so a key that stored nothing would
      // fail. For "no" it starts at 1, for "yes" at 0; the defaults alone would already match some
      // of the rows.
      settings_.*flag.field = 1 - expected;
      ReadBody(std::string(flag.key) + "=" + value + "\n");
      EXPECT_EQ(settings_.*flag.field, expected) << flag.key << "=" << value;
    }
  }
}

// ---- Sections and line ends -----------------------------------------------------------------

TEST_F(ConfigFileTest, OnlyTheListoraSectionIsRead) {
  // Reading starts at the first [LISTORA] header and stops at the next header of another name.
  // Lines before it and the later second [LISTORA] section are not read, so RETURNLINKTITLE keeps
  // its default.
  Write("a.cfg",
        "HTMLTITLE=Before\n"
        "[Other]\nHTMLHEADING=Other\n"
        "  [listora]   ; header in any case, spaces around\n"
        "HTMLTITLE=Inside\n"
        "   \n\n; comment\nUNKNOWNKEY=1\n"
        "[Next]\nHTMLHEADING=After\n"
        "[LISTORA]\nRETURNLINKTITLE=Again\n");
  // Read also expects no output, so the unknown key, the blank lines and the comment have to be
  // passed over silently.
  EXPECT_EQ(Read("a.cfg"), 1);
  EXPECT_STREQ(settings_.HTMLTITLE, "Inside");
  EXPECT_STREQ(settings_.HTMLHEADING, "BBS File Areas");
  EXPECT_STREQ(settings_.RETURNLINKTITLE, "Home Page");
}

TEST_F(ConfigFileTest, FilesThatCannotBeReadFailQuietly) {
  Write("empty.cfg", "");
  Write("noheader.cfg", "HTMLTITLE=X\n[LISTORAX]\nHTMLTITLE=Y\n");
  std::filesystem::create_directory("folder.cfg");
  for (const char* name : {"missing.cfg", "empty.cfg", "noheader.cfg", "folder.cfg", ""}) {
    EXPECT_EQ(Read(name), 0) << name;
    // Only the file that did not open has a failure to report, for the program's message.
    if (std::string(name) == "missing.cfg") {
      EXPECT_EQ(platform::DescribePathFailure(report_.failure),
                "missing.cfg: No such file or directory");
    } else {
      EXPECT_EQ(report_.failure.error, 0) << name;
    }
  }
  console::Report report;
  EXPECT_EQ(config::ReadConfig(names_, nullptr, settings_, report), 0);
  EXPECT_TRUE(report.notes.empty());
  EXPECT_STREQ(settings_.HTMLTITLE, "BBS File Listing");
}

TEST_F(ConfigFileTest, CrLfAndLfLineEndsReadAlike) {
  const std::vector<std::string> lines = {"[LISTORA]",           "HTMLPATH=C:\\WWW",
                                          "HTMLTITLE=A_B",       "SEARCHENABLE=yes",
                                          "MAPDRIVE C:\\F /f",   "TEMPLATEAREAHDR=<HTML>",
                                          "TEMPLATEVAR=%V% v_1", "SITE=link Name",
                                          "CHARMAP00=65,66",     "[END]"};
  std::string lf, crlf;
  for (const std::string& line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  Write("lf.cfg", lf);
  Write("crlf.cfg", crlf);
  Settings fromLf;
  config::LoadDefaults(fromLf);
  console::Report report;
  ASSERT_EQ(config::ReadConfig(names_, "lf.cfg", fromLf, report), 1);
  ASSERT_EQ(Read("crlf.cfg"), 1);
  const Settings& s = settings_;
  EXPECT_STREQ(s.HTMLPATH, "C:\\WWW\\");
  EXPECT_STREQ(s.HTMLTITLE, "A B");
  EXPECT_EQ(s.SEARCHENABLE, 1u);
  EXPECT_STREQ(s.MAPDRIVE[0].linkPath, "/f");
  EXPECT_EQ(s.templates[config::kAreaHeader], std::vector<std::string>{"<HTML>"});
  EXPECT_EQ(s.templateVars.at(0).value, "v 1");
  EXPECT_EQ(s.sites.at(0).name, "Name");
  EXPECT_EQ(s.CharMap[1], 'B');
  EXPECT_STREQ(s.HTMLPATH, fromLf.HTMLPATH);
  EXPECT_STREQ(s.MAPDRIVE[0].localPrefix, fromLf.MAPDRIVE[0].localPrefix);
  EXPECT_EQ(s.templates, fromLf.templates);
  EXPECT_EQ(s.CharMap, fromLf.CharMap);
  // A last line without any line end counts too.
  Write("noeol.cfg", "[LISTORA]\r\nHTMLFILE=Last");
  ASSERT_EQ(Read("noeol.cfg"), 1);
  EXPECT_STREQ(settings_.HTMLFILE, "Last");
}

// A line holds at most 511 characters with its line end; the rest is read as a line of its own.
TEST_F(ConfigFileTest, LongLinesAreReadOnAsFurtherLines) {
  struct LongCase {
    std::string line;
    const char* expectedFile;
  };
  // A ";" and 510 fillers make 511 characters, so the next piece starts at HTMLFILE. With one
  // filler less the first piece also takes the "H". In the third row the first piece holds 502
  // letters, cut to the field, and the later pieces have no key. In the last row 15 characters and
  // 496 blanks again make 511.
  const LongCase cases[] = {
      {";" + std::string(510, 'x') + "HTMLFILE=Tail", "Tail"},       // the rest starts a line
      {";" + std::string(509, 'x') + "HTMLFILE=Tail", "Index"},      // "TMLFILE" is no key
      {"HTMLFILE=" + std::string(1991, 'y'), "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
      {"HTMLEXTENSION=x" + std::string(496, ' ') + "HTMLFILE=Tail", "Tail"},
  };
  for (const LongCase& c : cases) {
    config::LoadDefaults(settings_);
    // The title line that follows shows that reading falls back into step at the real line end,
    // whatever pieces the long line was split into.
    ReadBody(c.line + "\nHTMLTITLE=After\n");
    EXPECT_STREQ(settings_.HTMLFILE, c.expectedFile) << c.line.size();
    EXPECT_STREQ(settings_.HTMLTITLE, "After");
  }
}

// The line has 2000 characters. Its first piece carries 502 letters, still far more than HTMLPATH
// holds, and the remaining pieces are letters without a key and are ignored.
TEST_F(ConfigFileTest, TwoThousandCharacterLineDoesNotSpillIntoTheNextField) {
  ReadBody("HTMLPATH=" + std::string(1991, 'p') + "\n");
  // 127 counts the separator that is added after the cut, as in the shorter overlong case above.
  EXPECT_EQ(std::strlen(settings_.HTMLPATH), 127u);
  EXPECT_STREQ(settings_.HTMLFILE, "Index");
}

TEST_F(ConfigFileTest, BinaryFilesNeverCrash) {
  std::mt19937 random(20240611);  // fixed seed: the same bytes every run
  std::string bytes(1 << 16, '\0');
  // The cast keeps the low 8 bits of each number, so NULs, CRs, LFs and bytes above 127 all occur
  // in the data.
  for (char& c : bytes) c = static_cast<char>(random());
  Write("binary.cfg", bytes);
  // The result is 0 because these bytes contain no line that is the section header. Another seed
  // changes the bytes, so this expectation has to be checked again with it.
  EXPECT_EQ(Read("binary.cfg"), 0);
  // The same bytes after a header: every line is handled by the usual rules.
  for (int round = 0; round < 8; ++round) {
    // The generator runs on from where it stood, so each of the eight rounds gets different bytes.
    // settings_ is not reset in between and carries over what earlier rounds stored.
    for (char& c : bytes) c = static_cast<char>(random());
    Write("binary.cfg", "[LISTORA]\n" + bytes);
    std::string printed;
    // Read would fail on any output, and random lines may cause some, so the text is captured here
    // and left unchecked.
    int result = ReadCapturing("binary.cfg", printed);
    // Either result will do: the test is about the read returning and about the bounds checked
    // next, not about what the bytes mean.
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_LE(settings_.driveMapCount, 64);
    EXPECT_LT(std::strlen(settings_.MAXPATH), 128u);
  }
  // Key lines with NUL bytes in them end at the NUL.
  const char withNul[] = "[LISTORA]\nHTMLTITLE=Ab\0cd\nHTMLFILE=F\0G\n";
  // The length is passed because a string built from the pointer alone would end at the first NUL,
  // after "Ab". The 1 taken off is the terminator that the literal adds.
  Write("nul.cfg", std::string(withNul, sizeof withNul - 1));
  ASSERT_EQ(Read("nul.cfg"), 1);
  // "cd" is lost, but the next line is still found: the NUL ends the text of its own line and not
  // the file.
  EXPECT_STREQ(settings_.HTMLTITLE, "Ab");
  EXPECT_STREQ(settings_.HTMLFILE, "F");
}

TEST_F(ConfigFileTest, HugeFileIsReadToTheEnd) {
  std::string body;
  // The comments come to about 5.5 million bytes in 200000 lines, more than a 16-bit line count
  // could number. The one key stands last, so it is stored only if the reader gets through all of
  // them.
  for (int i = 0; i < 200000; ++i) body += "; filler line number " + std::to_string(i) + "\n";
  ReadBody(body + "HTMLFILE=End\n");
  EXPECT_STREQ(settings_.HTMLFILE, "End");
}

// ---- MAPDRIVE -------------------------------------------------------------------------------

TEST_F(ConfigFileTest, MapDriveKeepsTheFirst64Pairs) {
  // 65 is one pair more than fits, the nearest case to the limit; 1000 is far beyond it.
  for (int lines : {65, 1000}) {
    config::LoadDefaults(settings_);
    std::string body = "MAPDRIVE=C:\\Only\n";  // no link path: ignored
    for (int i = 0; i < lines; ++i) {
      // The lower-case key with a blank instead of "=" checks that MAPDRIVE follows the same key
      // syntax as the text keys.
      body += "mapdrive D:\\F" + std::to_string(i) + " /f" + std::to_string(i) + "\n";
    }
    ReadBody(body + "HTMLFILE=After\n");
    // Pairs past the 64th are dropped without a message and the read still succeeds. The
    // incomplete first line used no slot, which is why entry 0 is D:\F0.
    ASSERT_EQ(settings_.driveMapCount, 64) << lines;
    EXPECT_STREQ(settings_.MAPDRIVE[0].localPrefix, "D:\\F0");
    EXPECT_STREQ(settings_.MAPDRIVE[0].linkPath, "/f0");
    // The last slot keeps the 64th pair, F63. A reader that let later pairs overwrite it would
    // show F64 or F999 here.
    EXPECT_STREQ(settings_.MAPDRIVE[63].localPrefix, "D:\\F63");
    EXPECT_STREQ(settings_.MAPDRIVE[63].linkPath, "/f63");
    EXPECT_STREQ(settings_.HTMLPATH, "");
    EXPECT_STREQ(settings_.HTMLFILE, "After");
  }
}

// The line has 410 characters and is not split, so both cuts come from the fields: 63 for the
// local prefix and 127 for the link path.
TEST_F(ConfigFileTest, MapDriveValuesAreCutToTheirFields) {
  ReadBody("MAPDRIVE=" + std::string(200, 'l') + " " + std::string(200, 'r') + "\n");
  ASSERT_EQ(settings_.driveMapCount, 1);
  EXPECT_EQ(std::string(settings_.MAPDRIVE[0].localPrefix), std::string(63, 'l'));
  EXPECT_EQ(std::string(settings_.MAPDRIVE[0].linkPath), std::string(127, 'r'));
  // The next slot is still empty, so the cut-off part of neither value ran on into it.
  EXPECT_STREQ(settings_.MAPDRIVE[1].localPrefix, "");
}

// ---- INCLUDE --------------------------------------------------------------------------------

// MAXAREAFILES takes a whole number from 2000 to 65535; a number outside is taken as the nearest
// bound and anything else keeps the value before it, each with a line on standard error.
TEST_F(ConfigFileTest, MaxAreaFilesIsKeptWithinItsRange) {
  // The digits are read as decimal even with leading zeros, so "0002100" is 2100. The twenty-digit
  // number does not fit in 64 bits and still has to count as above the range. The messages repeat
  // the value as it was typed.
  const struct {
    const char* value;
    std::uint16_t stored;
    const char* note;  // what standard error says after the program's name, or nothing
  } cases[] = {
      {"3000", 3000, ""},
      {"2000", 2000, ""},
      {"65535", 65535, ""},
      {"0002100", 2100, ""},
      {"65536", 65535,
       "MAXAREAFILES=65536 is above 65535, the most FILES.IDX can number; 65535 is used"},
      {"99999999999999999999", 65535,
       "MAXAREAFILES=99999999999999999999 is above 65535, the most FILES.IDX can number; 65535 is "
       "used"},
      {"1999", 2000, "MAXAREAFILES=1999 is below 2000; 2000 is used"},
      {"0", 2000, "MAXAREAFILES=0 is below 2000; 2000 is used"},
      {"3e3", 2500, "MAXAREAFILES=3e3 is not a whole number; the limit stays 2500"},
      {"-3000", 2500, "MAXAREAFILES=-3000 is not a whole number; the limit stays 2500"},
      {"ALL", 2500, "MAXAREAFILES=ALL is not a whole number; the limit stays 2500"},
  };
  for (const auto& c : cases) {
    config::LoadDefaults(settings_);
    // The first line sets 2500, which is neither the default nor a bound, so a rejected value that
    // keeps it can be told from one that falls back to 2000 or 65535.
    Write("listora.cfg",
          std::string("[LISTORA]\nmaxareafiles=2500\nMAXAREAFILES = ") + c.value + "\n");
    std::string errors;
    // Descriptor 2 is captured in place of standard output. The helper flushes stdout alone, which
    // is enough because stderr is not buffered. A bad number is reported but does not fail the
    // read, so the result stays 1.
    ASSERT_EQ(ReadCapturing("listora.cfg", errors, 2), 1) << c.value;
    EXPECT_EQ(settings_.MAXAREAFILES, c.stored) << c.value;
    if (c.note[0] == '\0') {
      EXPECT_EQ(errors, "") << c.value;
    } else {
      // The message starts with the name of the running program, so giving the test binary another
      // name changes this text.
      EXPECT_EQ(errors, "config_test: " + std::string(c.note) + "\n") << c.value;
    }
  }
}

TEST_F(ConfigFileTest, IncludedValuesLandWhereTheIncludeLineStands) {
  std::filesystem::create_directory("sub");
  Write("sub/main.cfg",
        "[LISTORA]\nHTMLTITLE=Main\nHTMLHEADING=Main\nINCLUDE=inc.cfg\nHTMLHEADING=After\n");
  // Found through the current directory, not the including file's folder.
  Write("inc.cfg",
        "; included\n[LISTORA]\nHTMLTITLE=Inc\nHTMLHEADING=Inc\nTEMPLATEAREAHDR=x\n[STOP]\n"
        "HTMLFILE=No\n");
  // A decoy: if INCLUDE names were looked up beside the including file, this one would be read and
  // the title would be "Wrong".
  Write("sub/inc.cfg", "[LISTORA]\nHTMLTITLE=Wrong\n");
  EXPECT_EQ(Read("sub/main.cfg"), 1);
  // An include works as if its lines stood in the place of the INCLUDE line. Its title replaces
  // the earlier "Main", while its heading is replaced in turn by the line after the include.
  EXPECT_STREQ(settings_.HTMLTITLE, "Inc");
  EXPECT_STREQ(settings_.HTMLHEADING, "After");
  // [STOP] ends the section in the included file only. HTMLFILE=No is not read, yet the including
  // file goes on with its next line.
  EXPECT_STREQ(settings_.HTMLFILE, "Index");
  EXPECT_EQ(settings_.templates[config::kAreaHeader].size(), 1u);
}

TEST_F(ConfigFileTest, IncludeFailuresAndTheirMessages) {
  const std::string recursive = "\nERROR: Recursive INCLUDE avoided!\n";
  auto failed = [](const std::string& name) {
    return "\nERROR: Failed to load INCLUDE file " + name + "!\n";
  };
  struct IncludeCase {
    const char* name;
    std::string expected;
  };
  Write("self.cfg", "[LISTORA]\nHTMLTITLE=Self\nINCLUDE=self.cfg\nHTMLFILE=No\n");
  Write("selfcase.cfg", "[LISTORA]\nINCLUDE=SelfCase.CFG\n");
  Write("a.cfg", "[LISTORA]\nINCLUDE=B.cfg\nHTMLFILE=No\n");
  Write("b.cfg", "[LISTORA]\nINCLUDE=A.CFG\n");
  Write("noheader.cfg", "[LISTORA]\nINCLUDE=bare.cfg\n");
  Write("bare.cfg", "HTMLTITLE=Bare\n");
  Write("missing.cfg", "[LISTORA]\nINCLUDE=nowhere.cfg\n");
  Write("outer.cfg", "[LISTORA]\nINCLUDE=middle.cfg\n");
  Write("middle.cfg", "[LISTORA]\nINCLUDE=bare.cfg\n");
  const IncludeCase cases[] = {
      {"self.cfg", recursive},
      {"selfcase.cfg", recursive},
      {"a.cfg", recursive + failed("B.cfg")},
      {"noheader.cfg", failed("bare.cfg")},
      {"missing.cfg", failed("nowhere.cfg")},
      {"outer.cfg", failed("bare.cfg") + failed("middle.cfg")},
  };
  for (const IncludeCase& c : cases) {
    config::LoadDefaults(settings_);
    std::string printed;
    EXPECT_EQ(ReadCapturing(c.name, printed), 0) << c.name;
    EXPECT_EQ(printed, c.expected) << c.name;
    EXPECT_STREQ(settings_.HTMLFILE, "Index") << c.name;  // nothing after a failed INCLUDE is read
  }
  config::LoadDefaults(settings_);
  std::string printed;
  EXPECT_EQ(ReadCapturing("self.cfg", printed), 0);
  EXPECT_STREQ(settings_.HTMLTITLE, "Self");  // what was read before the failure stays
  // An INCLUDE that does not open: its message carries the failed open, the main file has none.
  EXPECT_EQ(ReadCapturing("missing.cfg", printed), 0);
  ASSERT_EQ(report_.notes.size(), 1u);
  EXPECT_EQ(platform::DescribePathFailure(report_.notes[0].failure),
            "nowhere.cfg: No such file or directory");
  EXPECT_EQ(report_.failure.error, 0);
  EXPECT_EQ(ReadCapturing("missing.cfg", printed, 2), 0);
  EXPECT_EQ(printed,
            "config_test: ERROR: Failed to load INCLUDE file nowhere.cfg! -- tried "
            "nowhere.cfg: No such file or directory\n");
}

TEST_F(ConfigFileTest, IncludeNestingEndsAtAFixedDepth) {
  // file1 includes file2, ... each a different name; 16 files may be open at once.
  auto writeChain = [](int files) {
    for (int i = 1; i <= files; ++i) {
      // Only the last file of the chain sets HTMLFILE, so "Deepest" shows that every level was
      // entered.
      std::string next =
          i < files ? "INCLUDE=file" + std::to_string(i + 1) + ".cfg\n" : "HTMLFILE=Deepest\n";
      Write("file" + std::to_string(i) + ".cfg", "[LISTORA]\n" + next);
    }
  };
  // The starting file counts towards the limit, so a chain of exactly kMaxIncludeDepth files is
  // still read in full and prints nothing.
  writeChain(config::kMaxIncludeDepth);
  EXPECT_EQ(Read("file1.cfg"), 1);
  EXPECT_STREQ(settings_.HTMLFILE, "Deepest");

  config::LoadDefaults(settings_);
  // Writing the chain again replaces the files, and the one that used to end it now includes one
  // more.
  writeChain(config::kMaxIncludeDepth + 1);
  std::string expected = "\nERROR: Recursive INCLUDE avoided!\n";
  // The file that is one too many is refused with the recursion message and gets no failure line
  // of its own. The files above then fail from the inside out: with a depth of 16 that is file16
  // down to file2, 15 lines.
  for (int i = config::kMaxIncludeDepth; i >= 2; --i) {
    expected += "\nERROR: Failed to load INCLUDE file file" + std::to_string(i) + ".cfg!\n";
  }
  std::string printed;
  EXPECT_EQ(ReadCapturing("file1.cfg", printed), 0);
  EXPECT_EQ(printed, expected);
  EXPECT_STREQ(settings_.HTMLFILE, "Index");
}

TEST_F(ConfigFileTest, SameFileUnderOtherNamesStillEnds) {
  // "./loop.cfg" and "loop.cfg" name one file; the name comparison alone cannot see that.
  Write("loop.cfg", "[LISTORA]\nINCLUDE=./loop.cfg\n");
  std::string printed;
  // "./loop.cfg" differs from the open "loop.cfg" and is loaded once more. Its own INCLUDE then
  // names "./loop.cfg" again, which does match, so the loop ends after one extra level and long
  // before the depth limit.
  EXPECT_EQ(ReadCapturing("loop.cfg", printed), 0);
  EXPECT_EQ(
      printed,
      "\nERROR: Recursive INCLUDE avoided!\n\nERROR: Failed to load INCLUDE file ./loop.cfg!\n");
}

// ---- The site's own additions ---------------------------------------------------------------

TEST_F(ConfigFileTest, NewFilesFeedCharsetAndOpenSearchKeys) {
  EXPECT_EQ(settings_.FEEDENABLE, 0u);
  EXPECT_STREQ(settings_.FEEDFILE, "new.xml");
  EXPECT_EQ(settings_.FEEDDAYS, 14);
  EXPECT_EQ(settings_.FEEDMAX, 500);
  EXPECT_STREQ(settings_.FEEDBASEURL, "");
  EXPECT_STREQ(settings_.NEWFILESPAGE, "");
  EXPECT_STREQ(settings_.CHARSET, "");
  EXPECT_EQ(settings_.OPENSEARCH, 0u);
  EXPECT_EQ(settings_.CONTENTSENABLE, 0u);
  EXPECT_EQ(settings_.CONTENTSSECONDS, 5);
  EXPECT_EQ(settings_.CONTENTSOTHERSECONDS, 2);
  EXPECT_EQ(settings_.CONTENTSREADERS, 1);
  EXPECT_EQ(settings_.SEARCHWORKLIMIT, 1'000'000u);
  EXPECT_EQ(settings_.GENERATORTHREADS, 0);
  Write("listora.cfg",
        "[LISTORA]\nfeedenable=yes\nFEEDFILE=atom.xml\nFEEDBASEURL=https://bbs.example.net/files\n"
        "NEWFILESPAGE=New.Htm\nCHARSET=UTF-8\nOPENSEARCH=On\nFEEDDAYS=7\nFEEDMAX=20\n"
        "ContentsEnable=Yes\nCONTENTSSECONDS=12\nContentsOtherSeconds=3\nCONTENTSREADERS=4\n"
        "SearchWorkLimit=2500\nGeneratorThreads=3\n");
  ASSERT_EQ(Read("listora.cfg"), 1);
  EXPECT_EQ(settings_.FEEDENABLE, 1u);
  EXPECT_STREQ(settings_.FEEDFILE, "atom.xml");
  EXPECT_STREQ(settings_.FEEDBASEURL, "https://bbs.example.net/files/");
  EXPECT_STREQ(settings_.NEWFILESPAGE, "New");
  EXPECT_STREQ(settings_.CHARSET, "UTF-8");
  EXPECT_TRUE(config::UsesUtf8(settings_));
  EXPECT_EQ(settings_.OPENSEARCH, 1u);
  EXPECT_EQ(settings_.FEEDDAYS, 7);
  EXPECT_EQ(settings_.FEEDMAX, 20);
  EXPECT_EQ(settings_.CONTENTSENABLE, 1u);
  EXPECT_EQ(settings_.CONTENTSSECONDS, 12);
  EXPECT_EQ(settings_.CONTENTSOTHERSECONDS, 3);
  EXPECT_EQ(settings_.CONTENTSREADERS, 4);
  EXPECT_EQ(settings_.SEARCHWORKLIMIT, 2500u);
  EXPECT_EQ(settings_.GENERATORTHREADS, 3);
}

TEST_F(ConfigFileTest, CharsetUtf8InEitherSpellingAndAnyCase) {
  for (const char* on : {"UTF-8", "utf-8", "Utf8", "UTF8"}) {
    // The field is set directly, without a configuration file, because UsesUtf8 works from CHARSET
    // alone.
    std::snprintf(settings_.CHARSET, sizeof settings_.CHARSET, "%s", on);
    EXPECT_TRUE(config::UsesUtf8(settings_)) << on;
  }
  // The name must match as a whole, so "UTF-8x" is off, and an empty CHARSET, the default, is off
  // too.
  for (const char* off : {"", "ISO-8859-1", "CP437", "UTF-16", "UTF-8x"}) {
    std::snprintf(settings_.CHARSET, sizeof settings_.CHARSET, "%s", off);
    EXPECT_FALSE(config::UsesUtf8(settings_)) << off;
  }
}

// FEEDDAYS counts from 0 (the run's day) to 3660, FEEDMAX from 1 to 10000, CONTENTSSECONDS from 1
// to 60: a number outside is taken as the nearest bound, anything else keeps the value before it,
// each said on standard error.
TEST_F(ConfigFileTest, FeedCountsAreKeptWithinTheirRanges) {
  const struct {
    const char* line;
    std::uint16_t days, most;
    const char* note;
  } cases[] = {
      {"FEEDDAYS=0", 0, 500, ""},
      {"FEEDDAYS=3660", 3660, 500, ""},
      {"FEEDDAYS=3661", 3660, 500, "FEEDDAYS=3661 is out of 0 to 3660; 3660 is used"},
      {"FEEDDAYS=99999999999999999999", 3660, 500,
       "FEEDDAYS=99999999999999999999 is out of 0 to 3660; 3660 is used"},
      {"FEEDDAYS=-1", 30, 500, "FEEDDAYS=-1 is not a whole number; it stays 30"},
      {"FEEDMAX=1", 30, 1, ""},
      {"FEEDMAX=0", 30, 1, "FEEDMAX=0 is out of 1 to 10000; 1 is used"},
      {"FEEDMAX=10001", 30, 10000, "FEEDMAX=10001 is out of 1 to 10000; 10000 is used"},
      {"FEEDMAX=all", 30, 500, "FEEDMAX=all is not a whole number; it stays 500"},
      {"CONTENTSSECONDS=0", 30, 500, "CONTENTSSECONDS=0 is out of 1 to 60; 1 is used"},
      {"CONTENTSSECONDS=61", 30, 500, "CONTENTSSECONDS=61 is out of 1 to 60; 60 is used"},
      {"CONTENTSREADERS=0", 30, 500, "CONTENTSREADERS=0 is out of 1 to 64; 1 is used"},
      {"GENERATORTHREADS=0", 30, 500, ""},
      {"GENERATORTHREADS=65", 30, 500, "GENERATORTHREADS=65 is out of 0 to 64; 64 is used"},
  };
  for (const auto& c : cases) {
    config::LoadDefaults(settings_);
    Write("listora.cfg", std::string("[LISTORA]\nFEEDDAYS=30\n") + c.line + "\n");
    std::string errors;
    ASSERT_EQ(ReadCapturing("listora.cfg", errors, 2), 1) << c.line;
    EXPECT_EQ(settings_.FEEDDAYS, c.days) << c.line;
    EXPECT_EQ(settings_.FEEDMAX, c.most) << c.line;
    EXPECT_EQ(errors, c.note[0] == '\0' ? "" : "config_test: " + std::string(c.note) + "\n")
        << c.line;
  }
}

// SEARCHWORKLIMIT counts index entries from 1000 to a thousand million, beyond 16 bits; a number
// of any length is taken as the nearest bound.
TEST_F(ConfigFileTest, SearchWorkLimitIsKeptWithinItsRange) {
  const struct {
    const char* line;
    std::uint32_t limit;
    const char* note;
  } cases[] = {
      {"SEARCHWORKLIMIT=1000", 1000, ""},
      {"SEARCHWORKLIMIT=1000000000", 1'000'000'000, ""},
      {"SEARCHWORKLIMIT=999", 1000,
       "SEARCHWORKLIMIT=999 is out of 1000 to 1000000000; 1000 is used"},
      {"SEARCHWORKLIMIT=4294967297", 1'000'000'000,
       "SEARCHWORKLIMIT=4294967297 is out of 1000 to 1000000000; 1000000000 is used"},
      {"SEARCHWORKLIMIT=1e6", 1'000'000,
       "SEARCHWORKLIMIT=1e6 is not a whole number; it stays 1000000"},
  };
  for (const auto& c : cases) {
    config::LoadDefaults(settings_);
    Write("listora.cfg", std::string("[LISTORA]\n") + c.line + "\n");
    std::string errors;
    ASSERT_EQ(ReadCapturing("listora.cfg", errors, 2), 1) << c.line;
    EXPECT_EQ(settings_.SEARCHWORKLIMIT, c.limit) << c.line;
    EXPECT_EQ(errors, c.note[0] == '\0' ? "" : "config_test: " + std::string(c.note) + "\n")
        << c.line;
  }
}

}  // namespace
}  // namespace config_test
