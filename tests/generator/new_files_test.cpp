// The new files as they leave the site: whole runs of the real generator under a fixed clock
// (libfaketime) and a fixed time zone write the Atom feed and the OpenSearch description, which
// are read back with xmllint and entry by entry; the search program answers the description's
// search template. Also the addresses that make links absolute.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bbs_site.h"
#include "skip.h"
#include "generator/site_address.h"

namespace generator {
namespace {

using testsupport::BbsSite;
using testsupport::MakeFile;
using testsupport::ProgramResult;

// A file that is missing or cannot be opened reads as an empty string, so a test that needs the
// file has to check its contents. Binary mode keeps the bytes as the generator wrote them.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// ---- Absolute addresses -----------------------------------------------------------------------

TEST(SiteAddressTest, LinksResolveAgainstTheBaseAsABrowserResolvesThem) {
  // The base has a port and a directory so that the cases can tell the kinds of link apart: a
  // leading slash replaces the whole path, a bare name goes below /files/, a leading // keeps only
  // the scheme, and a link with its own scheme ignores the base. Escaping leaves # alone, so a
  // fragment stays a fragment.
  const std::string base = "https://bbs.example.net:8443/files/";
  const struct {
    const char* link;
    const char* address;
  } cases[] = {
      {"/dl/games/a.zip", "https://bbs.example.net:8443/dl/games/a.zip"},
      {"Index.Html", "https://bbs.example.net:8443/files/Index.Html"},
      {"dl/x.zip", "https://bbs.example.net:8443/files/dl/x.zip"},
      {"//mirror.example.org/x", "https://mirror.example.org/x"},
      {"ftp://ftp.example.org/pub/x", "ftp://ftp.example.org/pub/x"},
      {"/cgi-bin/sorvind", "https://bbs.example.net:8443/cgi-bin/sorvind"},
      {"My File #1.Html", "https://bbs.example.net:8443/files/My%20File%20#1.Html"},
      {"caf\x82 {x}|y^z`\\.Html",
       "https://bbs.example.net:8443/files/caf%82%20%7Bx%7D%7Cy%5Ez%60%5C.Html"},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsoluteAddress(base, c.link), c.address) << c.link;
  // A base with no path gains the slash between host and link. In a base that ends in a page name,
  // everything after the last slash gives way to the link.
  EXPECT_EQ(AbsoluteAddress("http://host", "a.html"), "http://host/a.html");
  EXPECT_EQ(AbsoluteAddress("http://host/files/Index.Html", "a.html"), "http://host/files/a.html");
}

TEST(SiteAddressTest, HostAndPathOfAnAbsoluteAddress) {
  EXPECT_TRUE(IsAbsoluteAddress("http://h"));
  EXPECT_TRUE(IsAbsoluteAddress("https://bbs.example.net/files/"));
  // Each of these lacks one part: the scheme, the second slash, or a host after the slashes. The
  // last has a space where the scheme should be.
  for (const char* notAbsolute : {"", "/files/", "files/", "http:/files", "http://", "x y://h/"}) {
    EXPECT_FALSE(IsAbsoluteAddress(notAbsolute)) << notAbsolute;
  }
  // The host comes back in lower case without user, password or port. The colons inside an IPv6
  // address's brackets must not be taken for the start of a port.
  EXPECT_EQ(AddressHost("https://user:pw@BBS.Example.NET:8443/files/"), "bbs.example.net");
  EXPECT_EQ(AddressHost("http://[::1]:8080/x"), "[::1]");
  EXPECT_EQ(AddressHost("http://127.0.0.1/x"), "127.0.0.1");
  EXPECT_EQ(AddressPath("https://bbs.example.net:8443/dl/a.zip"), "/dl/a.zip");
  // With no slash after the host the path is empty, not "/".
  EXPECT_EQ(AddressPath("https://bbs.example.net"), "");
}

// ---- The feed -------------------------------------------------------------------------------

// The run's day is Friday 15 March 2024, five days after the change to daylight saving time in
// the time zone below (UTC-5, and UTC-4 from 10 March).
constexpr char kNow[] = "2024-03-15 12:00:00";
// The zone string carries its own changeover rules (second Sunday of March, first Sunday of
// November), so the offsets expected below do not depend on the machine's own zone setting.
const std::map<std::string, std::string> kZone = {{"TZ", "EST5EDT,M3.2.0,M11.1.0"}};

// The page templates are single letters because these tests look at the feed and the description,
// not at what the listing pages say.
constexpr char kTemplates[] =
    "TEMPLATEAREAHDR=a\nTEMPLATEAREAITM=b\nTEMPLATEAREAFTR=c\n"
    "TEMPLATEFILEHDR=d\nTEMPLATEFILEITM=e\nTEMPLATEFILEFTR=f\n";

// The base address is given without a closing slash and with capitals in the host: links are
// expected to keep the capitals, while entry ids have the host in lower case. `extra` is appended
// last and must be whole lines, each with its newline.
std::string FeedConfig(const std::string& extra = "") {
  return std::string("LISTPRIVBELOW=Sysop\nSITESENABLE=NO\nFEEDENABLE=YES\n") +
         "FEEDBASEURL=https://BBS.Example.net:8443/files\nHTMLLINKPATH=/files/\n"
         "FILELINKPATH=/dl/\nHTMLTITLE=Harbour_&_<Co>\n" +
         kTemplates + extra;
}

mkbbs::FileSpec At(mkbbs::FileSpec file, int hours, int minutes, int seconds) {
  // Packs the time as hours from bit 11, minutes from bit 5 and half the seconds below them.
  // 20:30:10 becomes 40960 + 960 + 5 = 41925. An odd second is rounded down, so expected times
  // should use even ones.
  file.time = static_cast<std::uint16_t>(hours << 11 | minutes << 5 | seconds / 2);
  return file;
}

// Area 0 has files on both sides of the window's first day (1 March), two on one day at different
// times, one dated after the run and one on no calendar day; area 1 is not published; in area 2
// only file 200, on the second listing page, is new.
mkbbs::Bbs FeedBase() {
  mkbbs::AreaSpec uploads;
  uploads.name = "uploads";
  uploads.downloadPath = "C:\\MAX\\FILE\\UPLOADS";
  // Month 13 fits the date field but names no day, so this file must not turn up in an expected
  // list, whatever the window.
  mkbbs::FileSpec badDate = MakeFile("BADDATE.ZIP", "month 13", 2024, 13, 1);
  uploads.files = {
      MakeFile("OLD.ZIP", "a day too old", 2024, 2, 29),
      MakeFile("EDGE.ZIP", "exactly fourteen days old", 2024, 3, 1, 2048),
      At(MakeFile("MORNING.ZIP", "", 2024, 3, 10), 8, 0, 0),
      At(MakeFile("EVENING.ZIP", "Tools & <more> \"caf\x82\" \xC9\xCD\xBB\x01!", 2024, 3, 10, 5),
         20, 30, 10),
      MakeFile("TODAY.ZIP", "today", 2024, 3, 15),
      MakeFile("LATER.ZIP", "dated after the run", 2024, 3, 20),
      badDate,
  };
  mkbbs::AreaSpec hidden;
  hidden.name = "hidden";
  // With LISTPRIVBELOW=Sysop in the configuration, this access level is what keeps the area, and
  // so SECRET.ZIP, out of the feed, although its date is the day of the run.
  hidden.access = "Sysop";
  hidden.downloadPath = "C:\\MAX\\FILE\\HIDDEN";
  hidden.files = {MakeFile("SECRET.ZIP", "not published", 2024, 3, 15)};
  mkbbs::AreaSpec big;
  big.name = "big";
  big.downloadPath = "C:\\MAX\\FILE\\BIG";
  // A listing page holds 200 files, so the file at index 200 is the first on the second page,
  // Big01.Html. One file fewer and the test of its page link would lose its point.
  for (int i = 0; i < 201; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%04d.ZIP", i);
    big.files.push_back(i == 200 ? MakeFile(name, "second page", 2024, 3, 12)
                                 : MakeFile(name, "old", 2020, 1, 1));
  }
  mkbbs::Bbs bbs;
  bbs.areas = {uploads, hidden, big};
  return bbs;
}

// The parts of one feed entry as they stand in the XML, with entities not undone, so expected
// values are written escaped (&amp;). A part that the entry lacks is an empty string.
struct Entry {
  std::string title, id, updated, page, download, length, summary;
};

// The text between the first `open` at or after `from` and the `close` after it; empty when
// either is missing.
std::string Between(const std::string& text, const std::string& open, const std::string& close,
                    std::size_t from = 0) {
  // An empty result can mean a missing element or an empty one. A test that cares about the
  // difference has to search for the tags itself, as the one for <summary></summary> does.
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) return "";
  const std::size_t end = text.find(close, start + open.size());
  if (end == std::string::npos) return "";
  return text.substr(start + open.size(), end - start - open.size());
}

std::vector<Entry> Entries(const std::string& feed) {
  std::vector<Entry> entries;
  for (std::size_t at = feed.find("<entry>"); at != std::string::npos;
       at = feed.find("<entry>", at + 1)) {
    // Cutting out the entry's body first keeps a missing part from being filled from the next
    // entry.
    const std::string body = Between(feed, "<entry>", "</entry>", at);
    // The download address is found in two steps, the enclosure link and then its href, so
    // attributes may stand between them. The length is found only if it comes right after rel.
    entries.push_back({Between(body, "<title>", "</title>"), Between(body, "<id>", "</id>"),
                       Between(body, "<updated>", "</updated>"),
                       Between(body, "<link rel=\"alternate\" type=\"text/html\" href=\"", "\""),
                       Between(Between(body, "<link rel=\"enclosure\"", "/>"), "href=\"", "\""),
                       Between(body, "<link rel=\"enclosure\" length=\"", "\""),
                       Between(body, "<summary>", "</summary>")});
  }
  return entries;
}

// True when `text` is one or more RFC 3339 date-times ("2024-03-01T00:00:00-05:00" or with
// "Z"), each followed by white space.
bool AreRfc3339DateTimes(const std::string& text) {
  // In the shape, d stands for one digit and every other character for itself. Only the form is
  // checked, not whether the month or hour exists.
  const std::string shape = "dddd-dd-ddTdd:dd:dd";
  std::size_t at = 0;
  int count = 0;
  while (at < text.size()) {
    for (char expected : shape) {
      if (at >= text.size()) return false;
      const char c = text[at++];
      if (expected == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != expected) {
        return false;
      }
    }
    if (at < text.size() && text[at] == 'Z') {
      ++at;
    } else {
      // At the end of the text substr gives an empty string, so the size has to be tested before
      // zone[0] and zone[3] are read.
      const std::string zone = text.substr(at, 6);
      if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
      at += 6;
    }
    ++count;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }
  // An empty text fails, so a query that found no dates cannot pass for a list of good ones.
  return count > 0;
}

std::vector<std::string> Titles(const std::string& feed) {
  std::vector<std::string> titles;
  for (const Entry& entry : Entries(feed)) titles.push_back(entry.title);
  return titles;
}

// Tests ask this before they call xmllint: where it is not installed they skip, or leave out only
// the lint step.
bool HaveXmllint() { return access("/usr/bin/xmllint", X_OK) == 0; }

// xmllint's answer to an XPath expression over the file (its output, or its complaint).
std::string Xpath(const std::string& path, const std::string& expression) {
  // The closing newline is cut off so that a count can be compared as plain text, "6" and not
  // "6\n".
  std::string answer =
      testsupport::RunProgram("/usr/bin/xmllint", {"--xpath", expression, path}).output;
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

// Feed builds a site of its own for each call, so two calls share no pages, indexes or earlier
// runs. A test that needs the site afterwards, or another file name for the feed, sets up its own
// BbsSite.
class FeedTest : public ::testing::Test {
 protected:
  // Publishes the base with the configuration at the fixed clock; the feed's bytes.
  static std::string Feed(const std::string& config, const char* now = kNow) {
    BbsSite site(config);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failure is recorded here
    // and the run goes on.
    EXPECT_TRUE(site.WriteBase(FeedBase()));
    const ProgramResult run = site.ListoraAt(now, {"-Q"}, kZone);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return ReadFile(site.web() + "/new.xml");
  }
};

TEST_F(FeedTest, ListsTheWindowNewestFirstWithEveryPartOfAnEntry) {
  const std::string feed = Feed(FeedConfig("FINDENABLE=YES\n"));
  const std::string site = "https://BBS.Example.net:8443";
  const std::string uploads = site + "/dl/max/file/uploads/";
  // An id is made from the lower-case host without its port, the file's date and its download
  // path.
  const std::string tag = "tag:bbs.example.net,";
  // Without FEEDDAYS the window is 14 days: 15 March less 14 is 1 March, so EDGE.ZIP is in and
  // OLD.ZIP of 29 February is out. Order is by date and then time, which puts EVENING.ZIP before
  // MORNING.ZIP. Both carry -04:00, since the clocks changed early that same day, while EDGE.ZIP
  // still has -05:00.
  const std::vector<Entry> expected = {
      {"LATER.ZIP in Uploads", tag + "2024-03-20:/dl/max/file/uploads/LATER.ZIP",
       "2024-03-20T00:00:00-04:00", site + "/files/Uploads.Html", uploads + "LATER.ZIP", "1000",
       "dated after the run"},
      {"TODAY.ZIP in Uploads", tag + "2024-03-15:/dl/max/file/uploads/TODAY.ZIP",
       "2024-03-15T00:00:00-04:00", site + "/files/Uploads.Html", uploads + "TODAY.ZIP", "1000",
       "today"},
      {"B0200.ZIP in Big", tag + "2024-03-12:/dl/max/file/big/B0200.ZIP",
       "2024-03-12T00:00:00-04:00", site + "/files/Big01.Html",
       site + "/dl/max/file/big/B0200.ZIP", "1000", "second page"},
      {"EVENING.ZIP in Uploads", tag + "2024-03-10:/dl/max/file/uploads/EVENING.ZIP",
       "2024-03-10T20:30:10-04:00", site + "/files/Uploads.Html", uploads + "EVENING.ZIP", "5",
       "Tools &amp; &lt;more&gt; &quot;caf\u00e9&quot; \u2554\u2550\u2557!"},
      {"MORNING.ZIP in Uploads", tag + "2024-03-10:/dl/max/file/uploads/MORNING.ZIP",
       "2024-03-10T08:00:00-04:00", site + "/files/Uploads.Html", uploads + "MORNING.ZIP", "1000",
       ""},
      {"EDGE.ZIP in Uploads", tag + "2024-03-01:/dl/max/file/uploads/EDGE.ZIP",
       "2024-03-01T00:00:00-05:00", site + "/files/Uploads.Html", uploads + "EDGE.ZIP", "2048",
       "exactly fourteen days old"},
  };
  const std::vector<Entry> entries = Entries(feed);
  // The loop indexes `expected` by the entries found, so the counts must agree before it starts.
  ASSERT_EQ(entries.size(), expected.size()) << feed;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(expected[i].title);
    EXPECT_EQ(entries[i].title, expected[i].title);
    EXPECT_EQ(entries[i].id, expected[i].id);
    EXPECT_EQ(entries[i].updated, expected[i].updated);
    EXPECT_EQ(entries[i].page, expected[i].page);
    EXPECT_EQ(entries[i].download, expected[i].download);
    EXPECT_EQ(entries[i].length, expected[i].length);
    EXPECT_EQ(entries[i].summary, expected[i].summary);
  }
  // A file without a description has no summary at all.
  EXPECT_EQ(feed.find("<summary></summary>"), std::string::npos);
  // The feed's own date is its newest entry's, and its title escapes the operator's text.
  const std::string head = feed.substr(0, feed.find("<entry>"));
  // `head` stops before the first entry, so the title and date found in it are the feed's own.
  EXPECT_EQ(Between(head, "<updated>", "</updated>"), "2024-03-20T00:00:00-04:00");
  EXPECT_EQ(Between(head, "<title>", "</title>"), "Harbour &amp; &lt;Co&gt;: new files");
  EXPECT_EQ(Between(head, "<link rel=\"self\" type=\"application/atom+xml\" href=\"", "\""),
            site + "/files/new.xml");
}

// An entry links the listing page the run wrote and the file's download by their bytes, whatever
// the names hold: a name longer than the 60 bytes AREALINK keeps, and bytes from 128 up, which
// the feed (in UTF-8) writes as %XX.
TEST_F(FeedTest, LinksNameTheWrittenPageAndTheFileByTheirBytes) {
  mkbbs::AreaSpec area;
  // The name is 4 + 70 = 74 bytes, past the 60 mentioned above. The sevens are joined on
  // separately because a 7 right after \x82 in the literal would be read as part of the hex
  // escape.
  area.name = "Caf\x82" + std::string(70, '7');
  area.downloadPath = "C:\\MAX\\FILE\\CAFE";
  area.files = {MakeFile("CAF\x82.ZIP", "new", 2024, 3, 15)};
  mkbbs::Bbs bbs;
  bbs.areas = {area};
  BbsSite site(FeedConfig());
  ASSERT_TRUE(site.WriteBase(bbs));
  const ProgramResult run = site.ListoraAt(kNow, {"-Q"}, kZone);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::vector<Entry> entries = Entries(ReadFile(site.web() + "/new.xml"));
  ASSERT_EQ(entries.size(), 1u);
  const std::string pages = "https://BBS.Example.net:8443/files/";
  EXPECT_EQ(entries[0].page, pages + "Caf%82" + std::string(70, '7') + ".Html");
  // The page on disk carries the raw byte \x82, while the link to it says %82. A browser's
  // request, once decoded, then names this very file.
  EXPECT_TRUE(std::filesystem::exists(site.web() + "/Caf\x82" + std::string(70, '7') + ".Html"));
  EXPECT_EQ(entries[0].download, "https://BBS.Example.net:8443/dl/max/file/cafe/CAF%82.ZIP");
}

TEST_F(FeedTest, ParsesAsAtomWithEveryRequiredElement) {
  if (!HaveXmllint()) LISTORA_SKIP("xmllint (libxml2-utils) is not installed");
  BbsSite site(FeedConfig("FINDENABLE=YES\nFEEDFILE=atom.xml\n"));
  ASSERT_TRUE(site.WriteBase(FeedBase()));
  ASSERT_EQ(site.ListoraAt(kNow, {"-Q"}, kZone).exitCode, 0);
  const std::string path = site.web() + "/atom.xml";
  const ProgramResult lint = testsupport::RunProgram("/usr/bin/xmllint", {"--noout", path});
  EXPECT_EQ(lint.exitCode, 0) << lint.output;
  auto element = [](const std::string& name) { return "*[local-name()='" + name + "']"; };
  const std::string feed =
      "/*[local-name()='feed' and namespace-uri()='http://www.w3.org/2005/Atom']";
  EXPECT_EQ(Xpath(path, "count(" + feed + ")"), "1");
  for (const char* required : {"id", "title", "updated", "author"}) {
    EXPECT_EQ(Xpath(path, "count(" + feed + "/" + element(required) + ")"), "1") << required;
  }
  const std::string entry = feed + "/" + element("entry");
  EXPECT_EQ(Xpath(path, "count(" + entry + ")"), "6");
  EXPECT_EQ(Xpath(path, "count(" + entry + "[" + element("id") + " and " + element("title") +
                            " and " + element("updated") + " and " + element("link") +
                            "[@rel='alternate']])"),
            "6");
  // Every date is an RFC 3339 date-time.
  const std::string dates = Xpath(path, "//" + element("updated") + "/text()");
  EXPECT_TRUE(AreRfc3339DateTimes(dates)) << dates;
}

TEST_F(FeedTest, DateIndexAndFileBaseGiveTheSameBytesRunAfterRun) {
  // This first feed is the reference for the rest. Each call publishes into a fresh site, so the
  // comparison is between first runs and not between a first and a second run over the same pages.
  const std::string fromIndex = Feed(FeedConfig("FINDENABLE=YES\n"));
  EXPECT_EQ(Feed(FeedConfig("FINDENABLE=YES\n")), fromIndex);
  EXPECT_EQ(Feed(FeedConfig("FINDENABLE=NO\n")), fromIndex);
  // Without the date index the search indexes may still be built; the feed does not change.
  EXPECT_EQ(Feed(FeedConfig("SEARCHENABLE=YES\n")), fromIndex);
}

TEST_F(FeedTest, DaysAndMaximumChooseTheNewest) {
  // FEEDMAX=4 cuts between the two files of 10 March, so the time of day decides that EVENING.ZIP
  // stays. FEEDDAYS=0 starts the window on the day of the run, and LATER.ZIP remains because the
  // window has no upper end. FEEDDAYS=15 reaches back to 29 February, a day that exists in 2024,
  // and lets OLD.ZIP in.
  const struct {
    const char* keys;
    std::vector<std::string> titles;
  } cases[] = {
      {"FEEDMAX=3\nFINDENABLE=YES\n",
       {"LATER.ZIP in Uploads", "TODAY.ZIP in Uploads", "B0200.ZIP in Big"}},
      {"FEEDMAX=4\n",
       {"LATER.ZIP in Uploads", "TODAY.ZIP in Uploads", "B0200.ZIP in Big",
        "EVENING.ZIP in Uploads"}},
      {"FEEDDAYS=0\nFINDENABLE=YES\n", {"LATER.ZIP in Uploads", "TODAY.ZIP in Uploads"}},
      {"FEEDDAYS=15\n",
       {"LATER.ZIP in Uploads", "TODAY.ZIP in Uploads", "B0200.ZIP in Big",
        "EVENING.ZIP in Uploads", "MORNING.ZIP in Uploads", "EDGE.ZIP in Uploads",
        "OLD.ZIP in Uploads"}},
  };
  // Whole lists are compared, so a wrong order fails as well as a wrong choice.
  for (const auto& c : cases) EXPECT_EQ(Titles(Feed(FeedConfig(c.keys))), c.titles) << c.keys;
}

TEST_F(FeedTest, NoNewFilesGiveAValidEmptyFeed) {
  BbsSite site(FeedConfig("FINDENABLE=YES\n"));
  ASSERT_TRUE(site.WriteBase(FeedBase()));
  // By 2030 every file of the base is far older than the window, so the run succeeds with nothing
  // to list.
  ASSERT_EQ(site.ListoraAt("2030-06-01 12:00:00", {"-Q"}, kZone).exitCode, 0);
  const std::string feed = ReadFile(site.web() + "/new.xml");
  EXPECT_TRUE(Entries(feed).empty());
  // Atom requires an updated element even when there is no entry to take the date from. A fixed
  // date fills it, so an empty feed does not change from run to run.
  EXPECT_NE(feed.find("  <updated>1980-01-01T00:00:00Z</updated>\n"), std::string::npos) << feed;
  if (HaveXmllint()) {
    const ProgramResult lint =
        testsupport::RunProgram("/usr/bin/xmllint", {"--noout", site.web() + "/new.xml"});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
  }
}

TEST_F(FeedTest, AFeedWithoutAnAbsoluteBaseAddressIsRefused) {
  // The first case leaves the key out, the second gives a path without scheme and host. Both must
  // stop the run with exit code 1 and not publish links that a feed reader could not resolve.
  for (const char* base : {"", "FEEDBASEURL=/files/\n"}) {
    BbsSite site(std::string("SITESENABLE=NO\nFEEDENABLE=YES\n") + base + kTemplates);
    ASSERT_TRUE(site.WriteBase(FeedBase()));
    // No fixed clock is needed, since the refusal does not depend on any date.
    const ProgramResult run = site.Listora({"-Q"});
    EXPECT_EQ(run.exitCode, 1) << base;
    EXPECT_NE(run.output.find("\aERROR: FEEDBASEURL must be the absolute address of the pages"),
              std::string::npos)
        << run.output;
  }
}

// ---- OpenSearch -----------------------------------------------------------------------------

TEST(OpenSearchTest, TheDescriptionsTemplateFilledInIsASearchThatSorvindAnswers) {
  BbsSite site(std::string("LISTPRIVBELOW=Sysop\nSITESENABLE=NO\nSEARCHENABLE=YES\n") +
               "OPENSEARCH=YES\nFEEDBASEURL=http://bbs.example.net/files/\n"
               "CGISRVRPATH=/cgi-bin/sorvind\nHTMLTITLE=The_Lighthouse_BBS_&_Co\n" + kTemplates +
               "TEMPLATEFINDITM=hit %FILENAME%\n");
  ASSERT_TRUE(site.WriteBase(FeedBase()));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const std::string path = site.web() + "/opensearch.xml";
  const std::string description = ReadFile(path);
  if (HaveXmllint()) {
    const ProgramResult lint = testsupport::RunProgram("/usr/bin/xmllint", {"--noout", path});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
  }
  EXPECT_NE(description.find("<OpenSearchDescription "
                             "xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">"),
            std::string::npos);
  // A short name of at most 16 characters, cut from the title at a space before it is escaped.
  EXPECT_EQ(Between(description, "<ShortName>", "</ShortName>"), "The Lighthouse");
  EXPECT_EQ(Between(description, "<Description>", "</Description>"),
            "Search the files of The Lighthouse BBS &amp; Co");

  std::string url =
      Between(description, "<Url type=\"text/html\" method=\"get\" template=\"", "\"");
  for (std::size_t at; (at = url.find("&amp;")) != std::string::npos;) url.replace(at, 5, "&");
  const std::size_t terms = url.find("{searchTerms}");
  ASSERT_NE(terms, std::string::npos) << url;
  url.replace(terms, 13, "tools");
  const std::string program = "http://bbs.example.net/cgi-bin/sorvind?";
  ASSERT_EQ(url.substr(0, program.size()), program) << url;
  const ProgramResult answer = site.Sorvind(url.substr(program.size()));
  EXPECT_EQ(answer.exitCode, 0);
  EXPECT_NE(answer.output.find("hit EVENING.ZIP"), std::string::npos) << answer.output;
  EXPECT_EQ(answer.output.find("hit TODAY.ZIP"), std::string::npos);
  // Suggestions are advertised only with SEARCHSUGGEST.
  EXPECT_EQ(description.find("x-suggestions"), std::string::npos);
}

TEST(OpenSearchTest, SuggestionsAreAdvertisedWithTheirKey) {
  BbsSite site(std::string("LISTPRIVBELOW=Sysop\nSITESENABLE=NO\nSEARCHENABLE=YES\n") +
               "OPENSEARCH=YES\nSEARCHSUGGEST=YES\nFEEDBASEURL=http://bbs.example.net/files/\n"
               "CGISRVRPATH=/cgi-bin/sorvind\n" +
               kTemplates + "TEMPLATEFINDITM=hit %FILENAME%\n");
  ASSERT_TRUE(site.WriteBase(FeedBase()));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  const std::string description = ReadFile(site.web() + "/opensearch.xml");
  std::string url = Between(
      description, "<Url type=\"application/x-suggestions+json\" method=\"get\" template=\"", "\"");
  EXPECT_EQ(url,
            "http://bbs.example.net/cgi-bin/sorvind?Action=Suggest&amp;SearchStr={searchTerms}");
  const ProgramResult answer = site.Sorvind("Action=Suggest&SearchStr=too");
  EXPECT_EQ(answer.output,
            "Content-type: application/x-suggestions+json\r\nPragma: no-cache\r\n\r\n"
            "[\"too\",[\"too\",\"tools\"]]");
}

// OPENSEARCH=YES without SEARCHENABLE is no error, unlike a feed without its base address: the run
// ends with 0 and simply leaves the file out, as there would be no search to describe.
TEST(OpenSearchTest, NothingIsWrittenWithoutKeywordSearch) {
  BbsSite site(std::string("SITESENABLE=NO\nOPENSEARCH=YES\n") +
               "FEEDBASEURL=http://bbs.example.net/files/\n" + kTemplates);
  ASSERT_TRUE(site.WriteBase(FeedBase()));
  ASSERT_EQ(site.Listora({"-Q"}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(site.web() + "/opensearch.xml"));
}

}  // namespace
}  // namespace generator
