// Token syntax, conditions, operator variables and line output of the engine.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fixture.h"
#include "shared/template/page_output.h"

namespace tmpl_test {
namespace {

struct LineCase {
  std::uint16_t depth;
  bool search;
  const char* line;
  const char* expected;
};

class TemplateEngineTest : public TemplateTest {};

TEST_F(TemplateEngineTest, ExpandsTokensAndConditionsByteForByte) {
  const LineCase cases[] = {
      {1, false, "%FOO%", "%FOO%\r\n"},
      {1, false, "abc%IFROOT%def%ENDIF%ghi", "abcdefghi\r\n"},
      {2, false, "abc%IFROOT%def%ENDIF%ghi", "abcghi\r\n"},
      {0, false, "abc%IFROOT%def%ENDIF%ghi", "abcghi\r\n"},
      {1, false, "%IFSEARCH%<FORM>", ""},
      {1, true, "%IFSEARCH%<FORM>", "<FORM>\r\n"},
      {2, false, "%IFROOT%a%IFSEARCH%b%ENDIF%c", "c\r\n"},
      // The "a" is written before IFSEARCH is met; expansion never looks ahead.
      {1, false, "%IFROOT%a%IFSEARCH%b%ENDIF%c", "ac\r\n"},
      {1, true, "%IFROOT%a%IFSEARCH%b%ENDIF%c", "abc\r\n"},
      // A condition that holds inside a failed section does not switch output back on.
      {2, true, "%IFROOT%a%IFSEARCH%b%ENDIF%c", "c\r\n"},
      {1, false, "%ENDIF%", ""},
      {1, false, "%IFNOTROOT%text behind a false condition", ""},
      {1, false, "%IFROOT%%ENDIF%", ""},
      {1, false, "50% off", "50% off\r\n"},
      {1, false, "100%", "100%\r\n"},
      {1, false, "%", "%\r\n"},
      {1, false, "%%", "%%\r\n"},
      {1, false, "%%PAGENAME%", "%Main\r\n"},
      {1, false, "x%ENDIF", "x%ENDIF\r\n"},
      {1, false, "%PageName%|%PAGENAME%|%pagename%", "Main|Main|Main\r\n"},
      {1, false, "%IfRoot%yes%endif%", "yes\r\n"},
      // A name that is not known is text, so its closing "%" may open the next token.
      {1, false, "%NOPE%PAGENAME%", "%NOPEMain\r\n"},
      {1, false, "%NOPE%%PAGENAME%", "%NOPE%Main\r\n"},
      {1, false, "%PAGE NAME%", "%PAGE NAME%\r\n"},
      {1, false, "  ", "  \r\n"},
      {1, false, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    Page().depth = c.depth;
    Page().pageName = "Main";
    settings.SEARCHENABLE = c.search ? 1 : 0;
    EXPECT_EQ(Expand(c.line), c.expected);
  }
}

// A line prepared once is run for many rows: the values and the conditions are those of the row
// and the page at the time it is run, not at the time it was prepared.
TEST_F(TemplateEngineTest, PreparedLinesReadEachRowWhenRun) {
  files.rows.resize(2);
  std::strcpy(files.rows[1].name, "XYZ.ARJ");
  settings.templateVars = {{"Sep", " | "}};
  const std::string text = "%FILENAME%%SEP%%IFSEARCH%search%ENDIF%100% %PAGENAME%";
  const tmpl::PreparedLine line(engine, text);
  Page().pageName = "Main";
  const std::string padding(9, ' ');  // file names fill 16 columns
  EXPECT_EQ(tmpl::ExpandPrepared(engine, line, 0, 0), "ABC.ZIP" + padding + " | 100% Main\r\n");
  settings.SEARCHENABLE = 1;
  Page().pageName = "Other";
  EXPECT_EQ(tmpl::ExpandPrepared(engine, line, 0, 1),
            "XYZ.ARJ" + padding + " | search100% Other\r\n");
  const std::string prepared(tmpl::ExpandPrepared(engine, line, 0, 0));
  EXPECT_EQ(prepared, Expand(text, 0, 0));
}

TEST_F(TemplateEngineTest, OperatorVariablesComeFirstAndAreInsertedAsStored) {
  settings.templateVars = {{"Scheme", "Blue <b>%PAGENAME%</b>"},
                           {"PAGENAME", "replaced"},
                           {"scheme", "second definition"},
                           {"ENDIF", "never"},
                           {"Empty", ""}};
  Page().pageName = "Main";
  EXPECT_EQ(Expand("[%SCHEME%]"), "[Blue <b>%PAGENAME%</b>]\r\n");
  EXPECT_EQ(Expand("%PageName%"), "replaced\r\n");
  EXPECT_EQ(Expand("a%IFSEARCH%b%ENDIF%c"), "ac\r\n");
  EXPECT_EQ(Expand("%IFSEARCH%%SCHEME%"), "");
  EXPECT_EQ(Expand("%EMPTY%"), "");
}

TEST_F(TemplateEngineTest, NamesLongerThanThirtyCharactersAreNeverTokens) {
  const std::string name30(30, 'N');
  const std::string name31(31, 'N');
  settings.templateVars = {{name30, "thirty"}, {name31, "thirty-one"}};
  EXPECT_EQ(Expand("%" + name30 + "%"), "thirty\r\n");
  EXPECT_EQ(Expand("%" + name31 + "%"), "%" + name31 + "%\r\n");
}

TEST_F(TemplateEngineTest, LookupTemplateVarReportsNamesAndHonoursSuppression) {
  settings.templateVars = {{"Colour", "red"}, {"COLOUR", "blue"}};
  std::string out = "x";
  EXPECT_TRUE(tmpl::LookupTemplateVar(engine, "colour", false, out));
  EXPECT_EQ(out, "xred");
  EXPECT_TRUE(tmpl::LookupTemplateVar(engine, "COLOUR", true, out));
  EXPECT_EQ(out, "xred");
  EXPECT_FALSE(tmpl::LookupTemplateVar(engine, "COLOR", false, out));
  EXPECT_EQ(out, "xred");
}

TEST_F(TemplateEngineTest, ExpandsAgainstTheRowsItIsGiven) {
  areas.entries.resize(3);
  areas.entries[2].name = "Games";
  EXPECT_EQ(Expand("%AREANAME%", 2), "Games\r\n");
  // A row that does not exist reads as an empty row.
  EXPECT_EQ(Expand("[%FILESIZE%|%FILEDESC%]", 0, 7), "[0|]\r\n");
  EXPECT_EQ(Expand("%AREANAME%", 9), "No description available\r\n");
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(TemplateEngineTest, WritesNonEmptyLinesWithCrLfAndSkipsEmptyOnes) {
  const std::string path = testing::TempDir() + "template_engine_page.html";
  {
    platform::FolderNames names;
    platform::File page = platform::CreateOrReplace(names, path);
    ASSERT_TRUE(page.IsOpen());
    Page().pageName = "Main";
    tmpl::PageOutput output(engine, platform::FileSink(page), 0);
    output.WriteTemplateLine("%DOCSTART%", 0, 0);
    output.WriteTemplateList({"<H1>%PAGENAME%</H1>", "%IFSEARCH%<FORM>", "%ENDIF%", "end"}, 0, 0);
    output.WriteTemplateLine("%DOCEND%", 0, 0);
  }
  EXPECT_EQ(ReadFile(path),
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
            "<!-- BBS HTML format file listing, generated by Listora V1.11 -->\r\n"
            "<H1>Main</H1>\r\n"
            "end\r\n"
            "<!-- End of document -->\r\n");
  std::remove(path.c_str());
}

TEST_F(TemplateEngineTest, ClearPageVariablesResetsTheContextAndReadsTheClock) {
  Page().pageName = "x";
  Page().depth = 3;
  Page().moreResults = true;
  Page().fileLinkPrefix[0] = 'x';
  tmpl::ClearPageVariables(engine);
  EXPECT_TRUE(Page().pageName.empty());
  EXPECT_EQ(Page().depth, 0);
  EXPECT_FALSE(Page().moreResults);
  EXPECT_EQ(Page().fileLinkPrefix[0], '\0');
  EXPECT_GE(Page().now.year, 2000);
}

// Every built-in name, as the catalogue's name table must find it.
constexpr const char* kBuiltinNames[] = {
    "AREANAME", "AREADESC", "AREALINK", "COPYRIGHT", "DOCSTART", "DOCEND", "METAFORM",
    "FILENAME", "FILELINK", "FILESIZE", "FILEDATE", "FILETIME", "FILEDESC", "FILEDNLOAD",
    "FILECOUNT", "FILEBYTES", "FILETOTALCOUNT", "FILETOTALBYTES", "FILEPAGENUMBER",
    "FILEPAGETOTAL", "FILEMULTIPAGELINK", "FINDMULTIPAGELINK", "PAGENAME", "PAGEDESC",
    "PAGEIMAGEBKGD", "PAGEIMAGEMAST", "PAGETITLEMAST", "RETURNLINKPATH", "RETURNLINKTITLE",
    "SEARCHFORM", "SYSDATE", "SYSTIME", "SITESLINKPATH", "SITESMAILLINK", "SITESTOTALCOUNT",
    "SITESNAME", "SITESLINK", "IFFILEMULTIPAGE", "IFNOTFILEMULTIPAGE", "IFSEARCH", "IFNOTSEARCH",
    "IFFIND", "IFNOTFIND", "IFSITES", "IFNOTSITES", "IFROOT", "IFNOTROOT", "IFPAGEIMAGEBKGD",
    "IFNOTPAGEIMAGEBKGD", "IFPAGEIMAGEMAST", "IFNOTPAGEIMAGEMAST", "IFFINDMULTIPAGE",
    "IFNOTFINDMULTIPAGE",
    // The names of archive contents, in a table of their own.
    "FILECONTENTSLINK", "IFFILECONTENTS", "CONTENTSCOUNT", "CONTENTSMORE", "IFCONTENTSMORE",
    "IFCONTENTSLIST", "CONTENTSFORMAT", "CONTENTSNOTE", "IFCONTENTSNOTE", "CONTENTSDIZ",
    "CONTENTSDIZNAME", "IFCONTENTSDIZ", "MEMBERNAME", "MEMBERSIZE", "MEMBERSIZETEXT",
    "MEMBERDATE", "MEMBERTIME", "IFMEMBERENCRYPTED", "IFMEMBERSIZE"};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every other letter lower case: "fIlEnAmE".
std::string Mixed(std::string text) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return text;
}

TEST_F(TemplateEngineTest, EveryBuiltinNameIsKnownInEveryLetterCase) {
  settings.SEARCHENABLE = 1;
  settings.FINDENABLE = 1;
  files.rows[0].description = "A file";
  Page().pageName = "Main";
  Page().pageTotal = 2;
  Page().pageNumber = 1;
  // A known name is consumed; "<" and ">" around it show that nothing of the token is left.
  for (const std::string name : kBuiltinNames) {
    SCOPED_TRACE(name);
    const std::string upper = Expand("<%" + name + "%>");
    EXPECT_EQ(upper.find('%'), std::string::npos) << upper;
    EXPECT_EQ(upper.find(name), std::string::npos) << upper;
    EXPECT_EQ(Expand("<%" + Lower(name) + "%>"), upper);
    EXPECT_EQ(Expand("<%" + Mixed(name) + "%>"), upper);
  }
}

TEST_F(TemplateEngineTest, NamesCloseToBuiltinNamesAreText) {
  const char* names[] = {"FILENAM", "FILENAMES", "XFILENAME", "IFROO", "IFROOTS", "ENDIFS",
                         "PAGE",    "IF",        "SITES",     "FILE_NAME", "PAGENAME ",
                         "MEMBER",  "CONTENTS",  "MEMBERNAMES", "IFCONTENT"};
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Expand("<%" + name + "%>"), "<%" + name + "%>\r\n");
  }
}

TEST_F(TemplateEngineTest, OperatorVariablesShadowBuiltinsInAnyCase) {
  settings.templateVars = {{"filename", "var-file"}, {"IfRoot", "var-cond"}};
  Page().depth = 2;
  // IFROOT would switch the rest of the line off; as a variable it is only text.
  EXPECT_EQ(Expand("%FILENAME%|%ifroot%|%FileSize%"), "var-file|var-cond|0\r\n");
  EXPECT_EQ(Expand("%IFNOTROOT%%FILENAME%%IFROOT%x"), "var-filevar-condx\r\n");
}

TEST_F(TemplateEngineTest, TemplateTextIsCutExactlyAtTheLimit) {
  // Unlike inserted values, the operator's own text is copied as it stands: an entity written in
  // the template is cut like any other text.
  const std::string head(2042, 'x');
  EXPECT_EQ(Expand(head + "&lt;"), head + "&lt\r\n");
  EXPECT_EQ(Expand(head + "x%%%"), head + "x%%\r\n");
}

TEST_F(TemplateEngineTest, OperatorVariablesOfEveryShapeAreFound) {
  // Names that share a length, a first letter or both, and first characters that are not letters.
  settings.templateVars = {
      {"CSSBASE", "1"}, {"CSSHEAD", "2"}, {"cssfiles", "3"},  {"CssX", "4"}, {"x", "5"},
      {"1st", "6"},     {"_u", "7"},      {"\xe9t\xe9", "8"}, {"", "never"}, {"a%b", "never"}};
  EXPECT_EQ(Expand("%cssbase%%CSSHEAD%%CssFiles%%cssx%%X%%1ST%%_U%%\xe9T\xe9%"), "12345678\r\n");
  // A byte above 127 is not a letter: its case does not change.
  EXPECT_EQ(Expand("%\xc9t\xc9%"), "%\xc9t\xc9%\r\n");
  EXPECT_EQ(Expand("%CSSBAS%%CSSBASEX%%%"), "%CSSBAS%%CSSBASEX%%%\r\n");
  // Only 'a' to 'z' have an upper case: not the bytes next to them, nor their high-bit twins.
  settings.templateVars = {{"a`{z", "9"}, {"\xe1", "10"}, {"LONGNAME_WITH_30_CHARACTERS_ab", "11"}};
  EXPECT_EQ(Expand("%A`{Z%|%a@[z%|%\xc1%|%\xe1%|%longname_with_30_characters_AB%"),
            "9|%a@[z%|%\xc1%|10|11\r\n");
}

TEST_F(TemplateEngineTest, ExpandTemplateLineReadsTheLineWhereItIs) {
  Page().pageName = "Main";
  // Only the first 2047 characters are read, as from the line buffer.
  const std::string longLine = std::string(2046, 'x') + "yz";
  EXPECT_EQ(Expand(longLine), std::string(2045, 'x') + "\r\n");
  // A line in the line buffer itself is read before it is overwritten.
  std::strcpy(engine.lineBuffer + 100, "[%PAGENAME%]");
  EXPECT_EQ(tmpl::ExpandTemplateLine(engine, engine.lineBuffer + 100, 0, 0), "[Main]\r\n");
  // The expansion stays in the line buffer, NUL-terminated.
  EXPECT_STREQ(engine.lineBuffer, "[Main]\r\n");
}

}  // namespace
}  // namespace tmpl_test
