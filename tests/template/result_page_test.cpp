// The result pages' own variables: the search program's message, the links between result pages,
// the marked words of a hit, and the links of the pages' trail.
#include <string>
#include <vector>

#include "fixture.h"

namespace tmpl_test {
namespace {

class ResultPageTest : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    SetField(settings.CGISRVRPATH, "/cgi/s");
    SetField(settings.HTMLLINKPATH, "/bbs/");
    SetField(settings.HTMLFILE, "Index");
  }

  // A marker that marks the given spans of whatever text it is given.
  static tmpl::WordMarker Marks(std::vector<tmpl::TextSpan> marked) {
    return [marked](std::string_view) { return std::span<const tmpl::TextSpan>(marked); };
  }
};

// One link of the result page links, as FINDPAGELINKS writes it.
std::string Link(unsigned page, const std::string& label, const std::string& rel = "") {
  return "<A HREF=\"/cgi/s?Action=Search&amp;SearchStr=zip&amp;MultiPage=" +
         std::to_string(page - 1) + "\"" + (rel.empty() ? "" : " REL=\"" + rel + "\"") + ">" +
         label + "</A>";
}
std::string Current(unsigned page) {
  return "<SPAN ARIA-CURRENT=\"page\">" + std::to_string(page) + "</SPAN>";
}
const std::string kGap = "<SPAN CLASS=\"gap\">&hellip;</SPAN>";
const std::string kPrevious = "&laquo; Previous";
const std::string kNext = "Next &raquo;";

TEST_F(ResultPageTest, PageLinksLeadToTheFirstTheNeighboursTheLastAndOn) {
  tmpl::PageContext& page = Page();
  page.searchText = "zip";
  page.queryKind = tmpl::kKeywordQuery;
  const struct {
    const char* what;
    std::uint16_t number, count;
    bool more;
    std::string links;  // empty: none, and IFFINDPAGES does not hold
  } cases[] = {
      {"the only page", 1, 1, false, ""},
      {"before the walk", 0, 0, false, ""},
      {"the first of an unknown number", 1, 0, true,
       Current(1) + " " + Link(2, "2") + " " + kGap + " " + Link(2, kNext, "next")},
      {"in the middle, the last known", 5, 9, true,
       Link(4, kPrevious, "prev") + " " + Link(1, "1") + " " + kGap + " " + Link(4, "4") + " " +
           Current(5) + " " + Link(6, "6") + " " + kGap + " " + Link(9, "9") + " " +
           Link(6, kNext, "next")},
      {"in the middle, the last unknown", 5, 0, true,
       Link(4, kPrevious, "prev") + " " + Link(1, "1") + " " + kGap + " " + Link(4, "4") + " " +
           Current(5) + " " + Link(6, "6") + " " + kGap + " " + Link(6, kNext, "next")},
      {"the second of three", 2, 3, true,
       Link(1, kPrevious, "prev") + " " + Link(1, "1") + " " + Current(2) + " " + Link(3, "3") +
           " " + Link(3, kNext, "next")},
      {"the last", 3, 3, false,
       Link(2, kPrevious, "prev") + " " + Link(1, "1") + " " + Link(2, "2") + " " + Current(3) +
           " "},
      {"past the end", 7, 3, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page.pageNumber = c.number;
    page.pageCount = c.count;
    page.moreResults = c.more;
    EXPECT_EQ(Expand("%FINDPAGELINKS%"), c.links.empty() ? "" : c.links + "\r\n");
    EXPECT_EQ(Expand("%IFFINDPAGES%x"), c.links.empty() ? "" : "x\r\n");
  }

  // A new-files query links its date; a search text too long for every link keeps the way on.
  page.queryKind = tmpl::kDateQuery;
  std::strcpy(page.FormDate, "1999-05-07");
  page.pageNumber = 1;
  page.pageCount = 0;
  page.moreResults = true;
  EXPECT_NE(Expand("%FINDPAGELINKS%")
                .find("<A HREF=\"/cgi/s?Action=Find&amp;DateStr=1999%2D05%2D07&amp;MultiPage=1\" "
                      "REL=\"next\">"),
            std::string::npos);
  page.queryKind = tmpl::kKeywordQuery;
  page.searchText = std::string(127, '"');
  page.pageNumber = 4;
  const std::string words = "SearchStr=" + [] {
    std::string encoded;
    for (int i = 0; i < 127; ++i) encoded += "%22";
    return encoded;
  }();
  EXPECT_EQ(Expand("%FINDPAGELINKS%"), "<A HREF=\"/cgi/s?Action=Search&amp;" + words +
                                           "&amp;MultiPage=2\" REL=\"prev\">" + kPrevious +
                                           "</A> <A HREF=\"/cgi/s?Action=Search&amp;" + words +
                                           "&amp;MultiPage=4\" REL=\"next\">" + kNext + "</A>\r\n");
}

TEST_F(ResultPageTest, SearchMessageIsEscapedTextWithItsLink) {
  tmpl::PageContext& page = Page();
  EXPECT_EQ(Expand("%IFSEARCHMESSAGE%<P>%SEARCHMESSAGE%</P>"), "");
  EXPECT_EQ(Expand("%IFNOTSEARCHMESSAGE%none"), "none\r\n");
  page.notice = "\"<b>\" is not a valid date";
  EXPECT_EQ(Expand("%IFSEARCHMESSAGE%<P>%SEARCHMESSAGE%</P>"),
            "<P>&quot;&lt;b&gt;&quot; is not a valid date</P>\r\n");
  EXPECT_EQ(Expand("%IFNOTSEARCHMESSAGE%none"), "");
  page.notice = "Page 9 is past the end.";
  page.noticeLink = "/cgi/s?Action=Search&SearchStr=a\"b&MultiPage=2";
  page.noticeLinkText = "Go to page 3";
  EXPECT_EQ(Expand("%SEARCHMESSAGE%"),
            "Page 9 is past the end. <A "
            "HREF=\"/cgi/s?Action=Search&amp;SearchStr=a&quot;b&amp;MultiPage=2\">Go to page "
            "3</A>\r\n");
  // The visitor's words in UTF-8 stay characters on a page in UTF-8.
  SetField(settings.CHARSET, "UTF-8");
  page.noticeLink.clear();
  page.notice = "\"caf\xC3\xA9\" is not a valid date";
  page.noticeInUtf8 = true;
  EXPECT_EQ(Expand("%SEARCHMESSAGE%"), "&quot;caf\xC3\xA9&quot; is not a valid date\r\n");
}

TEST_F(ResultPageTest, MarkedDescriptionIsTheWrappedDescriptionWithMarks) {
  // Without a marker, and with one that marks nothing, it is FILEDESC byte for byte.
  const std::string a70(70, 'a');
  for (const std::string& text :
       {std::string(""), std::string("a<b & \"c\""), a70 + "b", std::string(68, 'x') + "     END",
        std::string(70, '\x7f') + " tail", std::string("nul\0tail", 8)}) {
    files.rows[0].description = text;
    Page().markDescription = nullptr;
    EXPECT_EQ(Expand("%FILEDESCMARKED%"), Expand("%FILEDESC%")) << text;
    Page().markDescription = Marks({});
    EXPECT_EQ(Expand("%FILEDESCMARKED%"), Expand("%FILEDESC%")) << text;
  }
  const struct {
    const char* what;
    std::string text;
    std::vector<tmpl::TextSpan> spans;
    std::string expected;
  } cases[] = {
      {"two words",
       "DOOM v1.9 shareware episode.",
       {{10, 19}, {20, 27}},
       "DOOM v1.9 <MARK>shareware</MARK> <MARK>episode</MARK>."},
      {"entities inside", "a<b zip", {{0, 3}}, "<MARK>a&lt;b</MARK> zip"},
      {"dropped bytes only", "x\x7f\x7fy", {{1, 3}}, "xy"},
      {"across the wrap",
       std::string(65, 'a') + " bbbbbb cc",
       {{60, 72}},
       std::string(60, 'a') + "<MARK>aaaaa</MARK>\r\n<MARK>bbbbbb</MARK> cc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files.rows[0].description = c.text;
    Page().markDescription = Marks(c.spans);
    EXPECT_EQ(Expand("%FILEDESCMARKED%"), c.expected + "\r\n");
  }
  files.rows[0].description.reset();
  EXPECT_EQ(Expand("[%FILEDESCMARKED%]"), "[]\r\n");
}

TEST_F(ResultPageTest, MarkedNameIsPaddedAsTheName) {
  EXPECT_EQ(Expand("[%FILENAMEMARKED%]"), Expand("[%FILENAME%]"));
  Page().markName = Marks({{0, 7}});
  EXPECT_EQ(Expand("[%FILENAMEMARKED%]"), "[<MARK>ABC.ZIP</MARK>         ]\r\n");
  std::strcpy(files.rows[0].name, "A&B.ZIP");
  EXPECT_EQ(Expand("[%FILENAMEMARKED%]"), "[<MARK>A&amp;B.ZIP</MARK>         ]\r\n");
}

TEST_F(ResultPageTest, TrailLinksKnowTheMainIndex) {
  tmpl::PageContext& page = Page();
  EXPECT_EQ(Expand("%MAININDEXLINK%"), "/bbs/Index.Html\r\n");
  page.returnLinkPath = "/bbs/Index.Html";
  EXPECT_EQ(Expand("%IFRETURNMAIN%main%ENDIF%%IFNOTRETURNMAIN%other"), "main\r\n");
  page.returnLinkPath = "/bbs/Dos.Html";
  EXPECT_EQ(Expand("%IFRETURNMAIN%main%ENDIF%%IFNOTRETURNMAIN%other"), "other\r\n");
  // Suggestions are offered by a search that is on.
  settings.SEARCHSUGGEST = 1;
  EXPECT_EQ(Expand("%IFSUGGEST%on"), "");
  settings.SEARCHENABLE = 1;
  EXPECT_EQ(Expand("%IFSUGGEST%on"), "on\r\n");
  // ... unless the static search answers the forms, whose script suggests from its own files.
  settings.STATICSEARCH = 1;
  EXPECT_EQ(Expand("%IFSUGGEST%on%ENDIF%%IFSTATICSEARCH%static"), "static\r\n");
}

}  // namespace
}  // namespace tmpl_test
