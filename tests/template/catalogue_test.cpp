// The built-in variables and conditions: formats, sources, encodings and the fixed markup.
#include <cstdio>
#include <functional>
#include <vector>

#include "fixture.h"
#include "shared/template/output.h"

namespace tmpl_test {
namespace {

// Names the suite; the settings, areas, files and page that the tests change come from
// TemplateTest. GoogleTest builds a new fixture object for each test, so what one test changes in
// its members does not reach the next.
class TemplateCatalogueTest : public TemplateTest {};

// One template line and its expansion, written without the final line end.
// SearchProgramDefaultsToTheHomeAddress puts a setting's value in `line` instead.
struct VarCase {
  const char* line;
  const char* expected;
};

void ExpectLines(const VarCase* begin, const VarCase* end,
                 const std::function<std::string(const std::string&)>& expand) {
  for (const VarCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->line);
    // An empty expectation means that no line is written at all, not even its CRLF; any other one
    // gets the CRLF added here.
    EXPECT_EQ(expand(c->line), std::string(c->expected) + (*c->expected ? "\r\n" : ""));
  }
}

// Row 0 stays as the fixture made it and row 1 carries the awkward values: characters to escape,
// the largest 32-bit size, the largest 16-bit download count.
TEST_F(TemplateCatalogueTest, VariablesFormatTheirValues) {
  SetField(settings.HTMLLINKPATH, "/bbs/");
  SetField(settings.BACKGROUNDIMAGE, "bg.gif?a&b");
  SetField(settings.HTMLMAST, "mast.gif");
  areas.entries.resize(2);
  areas.entries[1].name = "R&D <Tools> #1";
  areas.entries[1].description = "";
  files.rows.resize(3);
  std::strcpy(files.rows[1].name, "A&B C.ZIP");
  files.rows[1].size = 4294967295u;
  files.rows[1].downloadCount = 65535;
  // Packed as MS-DOS does it: years since 1980, month, day, so 16, 12 and 5 give 1996-12-05. The
  // time counts seconds in twos, so 7, 3 and 29 give 07:03:58.
  files.rows[1].date = (16 << 9) | (12 << 5) | 5;
  files.rows[1].time = (7 << 11) | (3 << 5) | 29;
  std::strcpy(files.rows[2].name, "LONGNAME.ZIP");
  tmpl::PageContext& page = Page();
  std::strcpy(page.fileLinkPrefix, "/files/utils/");
  page.pageFileCount = 200;
  // FILEBYTES is written in whole kilobytes: 5000 / 1024 is 4.88 and comes out as 4.
  // FILETOTALBYTES starts from kilobytes, so the 5000 below also comes out as 4, in megabytes.
  page.pageByteSum = 5000;
  page.totalFileCount = 123456;
  page.totalKilobytes = 5000;
  page.pageNumber = 2;
  page.pageTotal = 10;
  page.returnLinkPath = "/bbs/Index.Html?a&b";
  page.returnLinkTitle = "Home & Away";
  // Only control characters: nothing printable is left, so PAGEDESC falls back to its \"No
  // description available\" text.
  page.pageDescription = "\x01\x02";

  // The name is padded to 16 columns: ABC.ZIP has 7 characters and gets 9 spaces. A zero date
  // gives month 00 and day 00, since neither is checked.
  const VarCase row1[] = {
      {"[%FILENAME%]", "[ABC.ZIP         ]"},
      {"%FILESIZE%|%FILEDNLOAD%|%FILEDATE%|%FILETIME%", "0|0|1980-00-00|00:00:00"},
  };
  // The second argument of Expand picks the area and the third the file row.
  ExpectLines(std::begin(row1), std::end(row1),
              [this](const std::string& l) { return Expand(l, 0, 0); });

  // The same character is written differently by place: in AREANAME a # becomes &#35;, in AREALINK
  // it becomes %23. The padding of FILENAME counts the name before escaping, so \"A&B C.ZIP\" with
  // 9 characters still gets 7 spaces. The return link's path and title go out as they are, with
  // their bare ampersands.
  const VarCase cases[] = {
      {"[%FILENAME%]", "[A&amp;B C.ZIP       ]"},
      {"%FILELINK%", "/files/utils/A&B%20C.ZIP"},
      {"%FILESIZE%", "4294967295"},
      {"%FILEDNLOAD%", "65535"},
      {"%FILEDATE%", "1996-12-05"},
      {"%FILETIME%", "07:03:58"},
      {"%FILECOUNT%|%FILEBYTES%", "200|4"},
      {"%FILETOTALCOUNT%|%FILETOTALBYTES%", "123456|4"},
      {"%FILEPAGENUMBER%/%FILEPAGETOTAL%", "2/10"},
      {"%AREANAME%", "R&amp;D &lt;Tools&gt; &#35;1"},
      {"%AREADESC%", "No description available"},
      {"%AREALINK%", "/bbs/R&D%20%3CTools%3E%20%231.Html"},
      {"%PAGENAME%", "No description available"},
      {"%PAGEDESC%", "No description available"},
      {"%RETURNLINKPATH%|%RETURNLINKTITLE%", "/bbs/Index.Html?a&b|Home & Away"},
      {"%PAGEIMAGEBKGD%|%PAGEIMAGEMAST%|%PAGETITLEMAST%", "bg.gif?a&b|mast.gif|BBS File Listing"},
      {"%SYSDATE% %SYSTIME%", "2024-03-10 07:05"},
      {"%DOCEND%", "<!-- End of document -->"},
      {"%METAFORM%",
       "<META NAME=\"DESCRIPTION\" CONTENT=\"BBS File Archive Site, Listora Global File "
       "Network\">\r\n"
       "<META NAME=\"KEYWORDS\" CONTENT=\"BBS, File Archive, Listora, Maximus\">\r\n"
       "<META NAME=\"ABSTRACT\" CONTENT=\"BBS File Archive Site\">"},
      {"%IFROOT%%METAFORM%", ""},
  };
  ExpectLines(std::begin(cases), std::end(cases),
              [this](const std::string& l) { return Expand(l, 1, 1); });

  // A full 12-character name still gets 4 spaces of padding; a final dot with no extension, as in
  // the next name, counts like any other character.
  EXPECT_EQ(Expand("[%FILENAME%]", 0, 2), "[LONGNAME.ZIP    ]\r\n");
  std::strcpy(files.rows[2].name, "TWELVECHARS.");
  Page().pageName = "Utils";
  Page().pageDescription = "Tools";
  EXPECT_EQ(Expand("[%FILENAME%]%PAGENAME%:%PAGEDESC%", 0, 2), "[TWELVECHARS.    ]Utils:Tools\r\n");
}

TEST_F(TemplateCatalogueTest, NumbersAreWrittenInDecimalWithTheirLeadingZeros) {
  // The values sit on both sides of a new digit or have zeros inside, such as 909090, where a
  // writer working in groups of digits could lose a zero.
  const std::pair<std::uint32_t, const char*> sizes[] = {
      {0, "0"},       {7, "7"},       {10, "10"},           {99, "99"},
      {100, "100"},   {101, "101"},   {1000, "1000"},       {65536, "65536"},
      {909090, "909090"}, {1234567890, "1234567890"}, {4294967295u, "4294967295"}};
  for (const auto& [size, text] : sizes) {
    files.rows[0].size = size;
    EXPECT_EQ(Expand("%FILESIZE%"), std::string(text) + "\r\n");
  }
  files.rows[0].date = (0 << 9) | (1 << 5) | 9;
  files.rows[0].time = (0 << 11) | (0 << 5) | 0;
  EXPECT_EQ(Expand("%FILEDATE% %FILETIME%"), "1980-01-09 00:00:00\r\n");
  // The largest year that seven bits hold, 127, gives 2107. Month 15 does not exist but fits its
  // four bits, and it is written as it stands.
  files.rows[0].date = (127 << 9) | (15 << 5) | 31;
  files.rows[0].time = (23 << 11) | (59 << 5) | 29;
  EXPECT_EQ(Expand("%FILEDATE% %FILETIME%"), "2107-15-31 23:59:58\r\n");
  // The fields are year, month, day, hour, minute and one more that these variables do not show. A
  // year of 5 is written as 05, so the year is padded to two digits and not to four.
  Page().now = {5, 1, 2, 0, 9, 0};
  EXPECT_EQ(Expand("%SYSDATE% %SYSTIME%"), "05-01-02 00:09\r\n");
}

TEST_F(TemplateCatalogueTest, EveryNumberOfDigitsIsCountedAtItsEdges) {
  // The digit count is taken from the bit length: each power of ten and of two is an edge.
  std::vector<std::uint64_t> values = {0, ~std::uint64_t{0}};
  for (std::uint64_t power = 1; power <= 10000000000000000000u; power *= 10) {
    values.insert(values.end(), {power - 1, power, power + 1});
    // Stops after 10^19, the last power of ten that fits 64 bits. Multiplying once more would wrap
    // around, and the loop condition could not be relied on to end the loop.
    if (power > ~std::uint64_t{0} / 10) break;
  }
  // Bit 63 is the last that can be shifted to; the edge above it, the largest 64-bit value, is in
  // the list from the start.
  for (int bit = 1; bit < 64; ++bit) {
    const std::uint64_t power = std::uint64_t{1} << bit;
    values.insert(values.end(), {power - 1, power});
  }
  for (std::uint64_t value : values) {
    // 20 is the digit count of the largest 64-bit value, so at that width no value is longer than
    // its padding.
    for (int minDigits : {1, 2, 4, 20}) {
      char expected[32];
      // The precision of %llu pads with zeros, so 7 with 4 digits is 0007, and snprintf serves as
      // an independent reference.
      std::snprintf(expected, sizeof expected, "%.*llu", minDigits,
                    static_cast<unsigned long long>(value));
      char text[tmpl::kUnsignedDigits];
      char* end = tmpl::FormatUnsigned(text, value, minDigits);
      // The text is taken from the buffer's start to the returned end, so no terminating zero is
      // relied on.
      EXPECT_EQ(std::string(text, end), expected) << value << " with " << minDigits;
    }
  }
}

TEST_F(TemplateCatalogueTest, CopyrightNamesTheProductAndLinksItsHomePage) {
  // The address is taken from its constant, so a changed address leaves this test passing, while
  // changed wording or version text fails it.
  EXPECT_EQ(Expand("%COPYRIGHT%"), std::string("<FONT SIZE=-1>Listing created by <A HREF=\"") +
                                       LISTORA_HOME_URL + "\">Listora V1.11</A></FONT>\r\n");
}

TEST_F(TemplateCatalogueTest, SitesVariablesFollowTheSettingsAndTheSiteIndex) {
  SetField(settings.HTMLLINKPATH, "/bbs/");
  SetField(settings.SITESFILE, "Sites");
  settings.sites = {{"http://one.example/", "One BBS"}, {"http://two.example/", "Two & Co"}};
  // With local support the link is HTMLLINKPATH, SITESFILE and \".Html\" joined; without it, the
  // fixed address of the public list.
  settings.SITESLOCALSUPPORT = 1;
  EXPECT_EQ(Expand("%SITESLINKPATH%"), "/bbs/Sites.Html\r\n");
  settings.SITESLOCALSUPPORT = 0;
  EXPECT_EQ(Expand("%SITESLINKPATH%"), std::string(LISTORA_SITES_URL) + "\r\n");
  settings.SITESENABLE = 0;
  // With the sites switched off there is no link, whichever way local support is set.
  for (std::uint32_t local : {0u, 1u}) {
    settings.SITESLOCALSUPPORT = local;
    EXPECT_EQ(Expand("%SITESLINKPATH%"), "");
  }
  EXPECT_EQ(Expand("%SITESMAILLINK%"), std::string(LISTORA_CONTACT_EMAIL) + "\r\n");
  // SITESENABLE is still 0 here: it takes away the link path only, while the count and the entries
  // keep expanding.
  EXPECT_EQ(Expand("%SITESTOTALCOUNT%:%SITESNAME%=%SITESLINK%"),
            "2:One BBS=http://one.example/\r\n");
  // Site names are written without escaping: the ampersand of \"Two & Co\" stays bare.
  Page().siteIndex = 1;
  EXPECT_EQ(Expand("%SITESNAME%=%SITESLINK%"), "Two & Co=http://two.example/\r\n");
  // One past the last of the two entries. Both variables become empty, and the brackets show that
  // the rest of the line is still written.
  Page().siteIndex = 2;
  EXPECT_EQ(Expand("[%SITESNAME%%SITESLINK%]"), "[]\r\n");
  settings.sites.clear();
  EXPECT_EQ(Expand("%SITESTOTALCOUNT%"), "0\r\n");
}

TEST_F(TemplateCatalogueTest, EachConditionAndItsOppositeFollowTheirSource) {
  // A condition, its negation and a function that makes the source true or false, so that both
  // names are tested against the same state.
  struct ConditionPair {
    const char* holds;
    const char* opposite;
    std::function<void(bool)> set;
  };
  const ConditionPair pairs[] = {
      {"IFFILEMULTIPAGE", "IFNOTFILEMULTIPAGE",
       [this](bool on) { Page().pageTotal = on ? 2 : 1; }},
      {"IFSEARCH", "IFNOTSEARCH", [this](bool on) { settings.SEARCHENABLE = on; }},
      {"IFFIND", "IFNOTFIND", [this](bool on) { settings.FINDENABLE = on; }},
      {"IFSITES", "IFNOTSITES", [this](bool on) { settings.SITESENABLE = on; }},
      {"IFROOT", "IFNOTROOT", [this](bool on) { Page().depth = on ? 1 : 2; }},
      {"IFPAGEIMAGEBKGD", "IFNOTPAGEIMAGEBKGD",
       [this](bool on) { SetField(settings.BACKGROUNDIMAGE, on ? "bg.gif" : ""); }},
      {"IFPAGEIMAGEMAST", "IFNOTPAGEIMAGEMAST",
       [this](bool on) { SetField(settings.HTMLMAST, on ? "m.gif" : ""); }},
      {"IFFINDMULTIPAGE", "IFNOTFINDMULTIPAGE", [this](bool on) { Page().moreResults = on; }},
  };
  // Each pair ends switched on and is not reset, so the later pairs are tested with the earlier
  // sources on.
  for (const ConditionPair& pair : pairs) {
    for (bool on : {false, true}) {
      SCOPED_TRACE(std::string(pair.holds) + (on ? " on" : " off"));
      pair.set(on);
      // No %ENDIF% closes the condition: when it is false the rest of the line is dropped, and
      // with nothing left no line is written.
      EXPECT_EQ(Expand(std::string("%") + pair.holds + "%y"), on ? "y\r\n" : "");
      EXPECT_EQ(Expand(std::string("%") + pair.opposite + "%y"), on ? "" : "y\r\n");
    }
  }
  // Zero pages count as not multi-page, just as one page does.
  Page().pageTotal = 0;
  EXPECT_EQ(Expand("%IFNOTFILEMULTIPAGE%y"), "y\r\n");
  // Only depth 1 is the root; depth 0 is not taken for it.
  Page().depth = 0;
  EXPECT_EQ(Expand("%IFROOT%y"), "");
}

TEST_F(TemplateCatalogueTest, FileSizeTextRoundsToOneDecimalBelowTenOfAUnit) {
  // Each unit changes at its rounding edge. 1075 / 1024 is 1.0498 and gives 1.0, while 1076 gives
  // 1.0508 and so 1.1. 10188 is 9.949 KB and keeps its decimal, while 10189 is 9.950 and becomes
  // 10 KB. 1048064 is exactly 1023.5 KB, which would round to 1024 KB, so it moves up to 1.0 MB.
  const std::pair<std::uint32_t, const char*> sizes[] = {
      {0, "0 B"},          {980, "980 B"},        {1023, "1023 B"},     {1024, "1.0 KB"},
      {1075, "1.0 KB"},    {1076, "1.1 KB"},      {10188, "9.9 KB"},    {10189, "10 KB"},
      {10239, "10 KB"},    {10240, "10 KB"},      {12288, "12 KB"},     {1048063, "1023 KB"},
      {1048064, "1.0 MB"}, {1048575, "1.0 MB"},   {1048576, "1.0 MB"},  {4299161, "4.1 MB"},
      {1073217535, "1023 MB"}, {1073217536, "1.0 GB"}, {1288490188, "1.2 GB"},
      {4294967295, "4.0 GB"},
  };
  for (const auto& [size, text] : sizes) {
    files.rows[0].size = size;
    EXPECT_EQ(Expand("%FILESIZETEXT%"), std::string(text) + "\r\n") << size;
  }
}

// The totals as people read them: counts with their noun, sizes as FILESIZETEXT writes them.
TEST_F(TemplateCatalogueTest, ReadableTotalsNameTheirUnit) {
  tmpl::PageContext& page = Page();
  // The page's sum is in bytes but the total is in kilobytes: 71257 KB / 1024 is 69.6, written as
  // 70 MB, and the largest 32-bit total reaches 4.0 TB. Exactly one file takes the singular noun,
  // zero takes the plural.
  const struct {
    std::uint16_t pageFiles;
    std::uint32_t pageBytes;
    std::uint32_t totalFiles;
    std::uint32_t totalKilobytes;
    const char* expected;
  } cases[] = {
      {0, 0, 0, 0, "0 files|0 B|0 files|0 B|n"},
      {1, 1023, 1, 1, "1 file|1023 B|1 file|1.0 KB|y"},
      {2, 1025, 455, 71257, "2 files|1.0 KB|455 files|70 MB|y"},
      {200, 4294967295u, 70000, 4294967295u, "200 files|4.0 GB|70000 files|4.0 TB|y"},
  };
  for (const auto& c : cases) {
    page.pageFileCount = c.pageFiles;
    page.pageByteSum = c.pageBytes;
    page.totalFileCount = c.totalFiles;
    page.totalKilobytes = c.totalKilobytes;
    EXPECT_EQ(Expand("%FILECOUNTTEXT%|%FILEBYTESTEXT%|%FILETOTALCOUNTTEXT%|%FILETOTALBYTESTEXT%|"
                     "%IFFILES%y%ENDIF%%IFNOFILES%n"),
              std::string(c.expected) + "\r\n");
  }
}

// A template's own search forms: the search program's address and the visitor's words as the
// built-in form writes them into its VALUE attributes.
TEST_F(TemplateCatalogueTest, OwnFormsGetTheSearchAddressAndTheQueryBack) {
  SetField(settings.CGISRVRPATH, "/cgi-bin/sorvind");
  // Before any search both values are empty, and the delimiters show that nothing takes their
  // place.
  EXPECT_EQ(Expand("<%SEARCHLINK%|%SEARCHTEXT%|%SEARCHDATE%>"), "</cgi-bin/sorvind||>\r\n");
  Page().searchText = "a&b \"<x>\"";
  std::strcpy(Page().FormDate, "2024-02-09");
  EXPECT_EQ(Expand("%SEARCHTEXT%|%SEARCHDATE%"), "a&amp;b &quot;&lt;x&gt;&quot;|2024-02-09\r\n");
  settings.SEARCHENABLE = 1;
  const std::string form = Expand("%SEARCHFORM%");
  // The built-in form must hold the same escaped text as SEARCHTEXT above, so that a template's
  // own form can replace it.
  EXPECT_NE(form.find("VALUE=\"a&amp;b &quot;&lt;x&gt;&quot;\""), std::string::npos);
}

// A template's own date buttons show the choice of a new-files request, and Last month on any
// other page, whatever date choice that page carries.
TEST_F(TemplateCatalogueTest, OwnDateButtonsShowTheChoiceOfANewFilesRequest) {
  // The date stays set through all the cases, so an empty TYPEDDATE comes from the query kind or
  // the choice and not from a missing date.
  std::strcpy(Page().FormDate, "1997-11-01");
  struct Case {
    std::uint16_t kind, choice;
    const char* expected;
  };
  // In the fourth case the page carries the date-entry choice, yet its query is a keyword search,
  // so Last month is checked and no date is shown.
  const Case cases[] = {
      {tmpl::kDateQuery, tmpl::kDateEntry, "[|| CHECKED|1997-11-01]"},
      {tmpl::kDateQuery, tmpl::kLastWeek, "[ CHECKED|||]"},
      {tmpl::kDateQuery, tmpl::kLastMonth, "[| CHECKED||]"},
      {tmpl::kKeywordQuery, tmpl::kDateEntry, "[| CHECKED||]"},
      {tmpl::kNoQuery, tmpl::kLastMonth, "[| CHECKED||]"},
  };
  for (const Case& c : cases) {
    Page().queryKind = c.kind;
    Page().DateChoice = c.choice;
    EXPECT_EQ(Expand("[%CHECKEDWEEK%|%CHECKEDMONTH%|%CHECKEDDATE%|%TYPEDDATE%]"),
              std::string(c.expected) + "\r\n")
        << "query kind " << c.kind << ", date choice " << c.choice;
  }
  // The date is repeated as text and not parsed, so its markup characters must be escaped before
  // it goes into a form's attribute.
  std::strcpy(Page().FormDate, "<\"x\">");
  Page().queryKind = tmpl::kDateQuery;
  Page().DateChoice = tmpl::kDateEntry;
  EXPECT_EQ(Expand("%TYPEDDATE%"), "&lt;&quot;x&quot;&gt;\r\n");
}

TEST_F(TemplateCatalogueTest, LinksToTheSitesOwnFilesExistWhileTheyAreWritten) {
  SetField(settings.HTMLLINKPATH, "/bbs/");
  SetField(settings.FEEDFILE, "new.xml");
  // Asks for each link twice, once inside its condition and once bare at the end, so a condition
  // that disagrees with its link shows up.
  const char* kLine = "[%IFNEWFILES%%NEWFILESLINK%%ENDIF%|%IFFEED%%FEEDLINK%%ENDIF%|"
                      "%IFOPENSEARCH%%OPENSEARCHLINK%%ENDIF%|%NEWFILESLINK%%FEEDLINK%"
                      "%OPENSEARCHLINK%]";
  // FEEDFILE is already set, but a file name alone does not bring the feed link into being;
  // FEEDENABLE does that below.
  EXPECT_EQ(Expand(kLine), "[|||]\r\n");
  SetField(settings.NEWFILESPAGE, "New");
  settings.FEEDENABLE = 1;
  settings.OPENSEARCH = 1;  // no description without the keyword search
  EXPECT_EQ(Expand(kLine), "[/bbs/New.Html|/bbs/new.xml||/bbs/New.Html/bbs/new.xml]\r\n");
  // The keyword search was the last thing lacking, so the OpenSearch link now appears in both
  // places.
  settings.SEARCHENABLE = 1;
  EXPECT_EQ(Expand(kLine), "[/bbs/New.Html|/bbs/new.xml|/bbs/opensearch.xml|/bbs/New.Html"
                           "/bbs/new.xml/bbs/opensearch.xml]\r\n");
}

TEST_F(TemplateCatalogueTest, FileDescriptionWrapsAtSeventyColumns) {
  const std::string letters68(68, 'x');
  const std::string a70(70, 'a');
  struct WrapCase {
    const char* what;
    std::string description;
    std::string expected;
  };
  // Up to 70 characters stay one piece with no line end of their own. In a longer text each piece
  // ends in CRLF, so the line's own CRLF then leaves an empty line. With 68 letters, 5 spaces and
  // END, the first piece takes 2 of the spaces, the other 3 are skipped, and END starts the next
  // piece.
  const WrapCase cases[] = {
      {"empty", "", "No description available"},
      {"entities", "a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
      {"exactly 70", a70, a70},
      {"71 letters", a70 + "b", a70 + "\r\nb\r\n"},
      {"150 letters", std::string(150, 'q'),
       std::string(70, 'q') + "\r\n" + std::string(70, 'q') + "\r\n" + std::string(10, 'q') +
           "\r\n"},
      {"spaces at the break are skipped", letters68 + "     END", letters68 + "  \r\nEND\r\n"},
      {"breaks at the last space", std::string(60, 'w') + " " + std::string(20, 'z'),
       std::string(60, 'w') + "\r\n" + std::string(20, 'z') + "\r\n"},
      {"a space at position 0 is no break", " " + std::string(75, 'k'),
       " " + std::string(69, 'k') + "\r\n" + std::string(6, 'k') + "\r\n"},
      {"trailing spaces end the last piece", a70 + "b   ", a70 + "\r\nb   \r\n"},
      {"a piece of dropped bytes", std::string(70, '\x7f') + " tail",
       "No description available\r\ntail\r\n"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    files.rows[0].description = c.description;
    EXPECT_EQ(Expand("%FILEDESC%"), c.expected + "\r\n");
  }
  // A missing description writes nothing, unlike the empty one above, which gives the \"No
  // description available\" text.
  files.rows[0].description.reset();
  EXPECT_EQ(Expand("[%FILEDESC%]"), "[]\r\n");
}

TEST_F(TemplateCatalogueTest, FileMultiPageLinkLinksEveryPageOfTheListing) {
  SetField(settings.HTMLLINKPATH, "/bbs/");
  const std::string p1 = "      <A HREF=\"/bbs/Utils.Html\">1</A>";
  // The number in the file name is one less than the page number, and the first page has none:
  // page 2 is Utils01.Html.
  const std::string p2 = "      <A HREF=\"/bbs/Utils01.Html\">2</A>";
  const std::string p3 = "      <A HREF=\"/bbs/Utils02.Html\">3</A>";
  const std::string pages = "      p.\r\n" + p1 + "\r\n" + p2 + "\r\n" + p3;
  Page().pageTotal = 3;
  Page().pageNumber = 1;
  // On the first page there is no [Prev], and [Next] follows the row of pages on a line of its
  // own.
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            pages + "\r\n      <A HREF=\"/bbs/Utils01.Html\">[Next]</A>\r\n");
  Page().pageNumber = 2;
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            "      <A HREF=\"/bbs/Utils.Html\">[Prev]</A>\r\n" + pages +
                "\r\n      <A HREF=\"/bbs/Utils02.Html\">[Next]</A>\r\n");
  Page().pageNumber = 3;
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            "      <A HREF=\"/bbs/Utils01.Html\">[Prev]</A>\r\n" + pages + "\r\n");
  Page().pageTotal = 1;
  Page().pageNumber = 1;
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"), "      p.\r\n" + p1 + "\r\n");
  // One page alone is still listed by the link variable; it is the condition that lets a template
  // leave it out.
  EXPECT_EQ(Expand("%IFFILEMULTIPAGE%%FILEMULTIPAGELINK%"), "");
  // Page 0 is no listing page: there is no page before it.
  Page().pageTotal = 0;
  Page().pageNumber = 0;
  EXPECT_EQ(Expand("x%FILEMULTIPAGELINK%"), "x      p.\r\n");
  // The name is escaped as in the link to the area's first page.
  areas.entries[0].name = "Open #1";
  Page().pageTotal = 2;
  Page().pageNumber = 1;
  // In Open%20%23101 the first 1 belongs to the area's name and the 01 after it is the number of
  // page 2.
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            "      p.\r\n      <A HREF=\"/bbs/Open%20%231.Html\">1</A>\r\n"
            "      <A HREF=\"/bbs/Open%20%23101.Html\">2</A>\r\n"
            "      <A HREF=\"/bbs/Open%20%23101.Html\">[Next]</A>\r\n");
  EXPECT_EQ(Expand("%AREALINK%"), "/bbs/Open%20%231.Html\r\n");
}

// Up to 15 pages every page is linked; a longer listing (an area of more than 3000 files under
// MAXAREAFILES) links the first, the last and the five on either side of the current one, so
// that the row fits its line and keeps [Prev] and [Next].
TEST_F(TemplateCatalogueTest, LongListingsLinkThePagesAroundTheCurrentOne) {
  SetField(settings.HTMLLINKPATH, "/bbs/");
  auto link = [](unsigned k, const std::string& label) {
    std::string name = "Utils";
    // Builds the expected name independently: page 10 gives 09, page 11 gives 10, and page 101
    // gives 100, as two digits are a minimum and not a limit.
    if (k >= 2) name += (k - 1 < 10 ? "0" : "") + std::to_string(k - 1);
    return "      <A HREF=\"/bbs/" + name + ".Html\">" + label + "</A>\r\n";
  };
  // The row of page links; 0 stands for the line that marks pages left out.
  auto pages = [&](std::initializer_list<unsigned> listed) {
    std::string row = "      p.\r\n";
    for (unsigned k : listed) row += k == 0 ? "      ...\r\n" : link(k, std::to_string(k));
    return row;
  };
  // 15 is the longest listing without gaps, tried on its last page, where a window of five on
  // either side would have left pages out.
  Page().pageTotal = 15;
  Page().pageNumber = 15;
  std::string all = pages({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"), link(14, "[Prev]") + all);
  Page().pageTotal = 328;
  Page().pageNumber = 100;
  // Page 100 shows 95 to 105, with a gap mark on both sides before the first and the last page.
  const std::string middle =
      link(99, "[Prev]") + pages({1, 0, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 0, 328}) +
      link(101, "[Next]");
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"), middle);
  // At the start the window is cut to pages 1 to 6, so only one gap is left and page 1 is not
  // listed twice.
  Page().pageNumber = 1;
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            pages({1, 2, 3, 4, 5, 6, 0, 328}) + link(2, "[Next]"));
  // Here the window reaches the last page, 328, which must neither be repeated nor have a gap mark
  // before it.
  Page().pageNumber = 327;
  EXPECT_EQ(Expand("%FILEMULTIPAGELINK%"),
            link(326, "[Prev]") + pages({1, 0, 322, 323, 324, 325, 326, 327, 328}) +
                link(328, "[Next]"));
}

TEST_F(TemplateCatalogueTest, PageLinksNumberPagesBeyondTenWithTwoDigits) {
  Page().pageTotal = 12;
  Page().pageNumber = 12;
  std::string links = Expand("%FILEMULTIPAGELINK%");
  // No HTMLLINKPATH is set in this test, so the links are bare file names. Page 11, before the
  // current page 12, is Utils10.Html.
  EXPECT_NE(links.find("<A HREF=\"Utils10.Html\">[Prev]</A>"), std::string::npos);
  EXPECT_NE(links.find("<A HREF=\"Utils11.Html\">12</A>\r\n"), std::string::npos);
  EXPECT_EQ(links.find("[Next]"), std::string::npos);
}

TEST_F(TemplateCatalogueTest, FindMultiPageLinkAddressesTheNextResultPage) {
  SetField(settings.CGISRVRPATH, "/cgi/find.exe");
  tmpl::PageContext& page = Page();
  page.queryKind = tmpl::kKeywordQuery;
  // MultiPage counts from 0 while pageNumber counts from 1, so the current page's number is
  // already the index of the next page: page 1 links to MultiPage=1, the second page.
  page.pageNumber = 1;
  EXPECT_EQ(Expand("%FINDMULTIPAGELINK%"),
            "/cgi/find.exe?Action=Search&SearchStr=&MultiPage=1\r\n");
  // The words are percent-encoded for the address: a bare & would end the parameter and a bare +
  // would be read as a space.
  page.searchText = "a&b zip+";
  EXPECT_EQ(Expand("%FINDMULTIPAGELINK%"),
            "/cgi/find.exe?Action=Search&SearchStr=a%26b%20zip%2B&MultiPage=1\r\n");
  // A date query changes both the action and the parameter: the date goes in DateStr, its hyphens
  // encoded as %2D, and searchText, though still set, is left out.
  page.queryKind = tmpl::kDateQuery;
  std::strcpy(page.FormDate, "2024-02-09");
  page.pageNumber = 2;
  EXPECT_EQ(Expand("%FINDMULTIPAGELINK%"),
            "/cgi/find.exe?Action=Find&DateStr=2024%2D02%2D09&MultiPage=2\r\n");
}

TEST_F(TemplateCatalogueTest, SearchProgramDefaultsToTheHomeAddress) {
  // `line` holds RETURNLINKPATH here. CGISRVRPATH is not set, so the address is built from the
  // home path, with one slash between them whether or not the path ends in one, and from the root
  // when it is empty.
  const VarCase cases[] = {
      {"/home", "/home/cgi-bin/sorvind.exe?Action=Search&SearchStr=&MultiPage=0"},
      {"/home/", "/home/cgi-bin/sorvind.exe?Action=Search&SearchStr=&MultiPage=0"},
      {"", "/cgi-bin/sorvind.exe?Action=Search&SearchStr=&MultiPage=0"}};
  for (const VarCase& c : cases) {
    SetField(settings.RETURNLINKPATH, c.line);
    EXPECT_EQ(Expand("%FINDMULTIPAGELINK%"), std::string(c.expected) + "\r\n");
  }
  settings.SEARCHENABLE = 1;
  SetField(settings.RETURNLINKPATH, "/home");
  // rfind with position 0 can match only at the start, so this checks that the form begins with
  // this tag without comparing the rest.
  EXPECT_EQ(Expand("%SEARCHFORM%")
                .rfind("<FORM ACTION=\"/home/cgi-bin/sorvind.exe\" METHOD=\"GET\">\r\n", 0),
            0u);
}

TEST_F(TemplateCatalogueTest, SearchFormWithBothSearches) {
  settings.SEARCHENABLE = 1;
  settings.FINDENABLE = 1;
  SetField(settings.CGISRVRPATH, "/cgi-bin/sorvind.exe");
  Page().searchText = "a&b \"<x>\"";
  std::strcpy(Page().FormDate, "2024-02-09");
  // No query kind is set here: the built-in form takes the checked button and the date straight
  // from the page, unlike the CHECKED and TYPEDDATE variables.
  Page().DateChoice = tmpl::kLastMonth;
  // Compared as a whole, so any change to the fixed markup shows up here. The hidden MultiPage of
  // 0 makes a submitted form ask for the first page of results.
  EXPECT_EQ(
      Expand("%SEARCHFORM%"),
      "<FORM ACTION=\"/cgi-bin/sorvind.exe\" METHOD=\"GET\">\r\n"
      "  <TABLE BORDER=0 CELLPADDING=8 CELLSPACING=4 BGCOLOR=#778899>\r\n"
      "    <TR>\r\n"
      "      <TD>SEARCH FOR KEY WORDS</TD>\r\n"
      "      <TD VALIGN=BOTTOM ALIGN=CENTER><INPUT TYPE=\"submit\" NAME=\"Action\" "
      "VALUE=\"Search\"></TD>\r\n"
      "      <TD>FIND NEW FILES</TD>\r\n"
      "      <TD VALIGN=BOTTOM ALIGN=CENTER><INPUT TYPE=\"submit\" NAME=\"Action\" "
      "VALUE=\"Find\"></TD>\r\n"
      "    </TR>\r\n"
      "    <TR>\r\n"
      "      <TD COLSPAN=2 VALIGN=MIDDLE ALIGN=CENTER>\r\n"
      "        Keyword(s) : <INPUT TYPE=\"text\" NAME=\"SearchStr\" SIZE=25 MAXLENGTH=50 "
      "VALUE=\"a&amp;b &quot;&lt;x&gt;&quot;\">\r\n"
      "        <BR>\r\n"
      "        <FONT SIZE=-1><I>Keyword search with * + - &quot; &amp; controls</I></FONT>\r\n"
      "      </TD>\r\n"
      "      <TD COLSPAN=2 VALIGN=TOP ALIGN=CENTER>\r\n"
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"Week\"><FONT SIZE=-1> Last "
      "Week</FONT>\r\n"
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"Month\" Checked><FONT SIZE=-1> "
      "Last Month</FONT>\r\n"
      "        <INPUT TYPE=\"radio\" NAME=\"DateButton\" VALUE=\"DateStr\"><FONT SIZE=-1> Date "
      "Entry</FONT>\r\n"
      "        <BR><BR>\r\n"
      "        From date : <INPUT TYPE=\"text\" NAME=\"DateStr\" SIZE=11 MAXLENGTH=11 "
      "VALUE=\"2024-02-09\">\r\n"
      "        <BR>\r\n"
      "        <FONT SIZE=-1><I>(Date format YYYY-MM-DD)</I></FONT>\r\n"
      "      </TD>\r\n"
      "    </TR>\r\n"
      "  </TABLE>\r\n"
      "  <INPUT TYPE=\"hidden\" NAME=\"MultiPage\" VALUE=\"0\">\r\n"
      "</FORM>\r\n");
}

TEST_F(TemplateCatalogueTest, SearchFormShowsOnlyTheEnabledSearches) {
  SetField(settings.CGISRVRPATH, "/s");
  // With both searches off the form vanishes completely, though the search program's address is
  // set.
  EXPECT_EQ(Expand("%SEARCHFORM%"), "");
  settings.FINDENABLE = 1;
  Page().DateChoice = tmpl::kLastWeek;
  std::string form = Expand("%SEARCHFORM%");
  EXPECT_EQ(form.find("Keyword(s)"), std::string::npos);
  EXPECT_EQ(form.find("SEARCH FOR KEY WORDS"), std::string::npos);
  // Exactly one radio button may be checked, so the two others are matched with the tag closing
  // right after their value.
  EXPECT_NE(form.find("VALUE=\"Week\" Checked>"), std::string::npos);
  EXPECT_NE(form.find("VALUE=\"Month\"><FONT"), std::string::npos);
  EXPECT_NE(form.find("VALUE=\"DateStr\"><FONT"), std::string::npos);
  settings.FINDENABLE = 0;
  settings.SEARCHENABLE = 1;
  form = Expand("%SEARCHFORM%");
  EXPECT_EQ(form.find("FIND NEW FILES"), std::string::npos);
  // With the date search off, its radio buttons must go along with its heading, or the form would
  // still send a date choice.
  EXPECT_EQ(form.find("DateButton"), std::string::npos);
  // Without a search text the VALUE attribute is still written, but empty.
  EXPECT_NE(form.find("NAME=\"SearchStr\" SIZE=25 MAXLENGTH=50 VALUE=\"\">\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tmpl_test
