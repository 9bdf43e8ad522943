// Whole requests for contents pages, answered by the real gangway binary over a small BBS whose
// files are real archives made at test time, sound and hostile: every page is whole and
// well-formed, says in its note what went wrong, and lets no name or description open markup;
// only listed files have one, and without CONTENTSENABLE the address is a download as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_maker.h"
#include "bbs_site.h"
#include "skip.h"
#include "download/contents_readers.h"
#include "download/gangway.h"
#include "mkbbs/writer.h"
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/site/site.h"

namespace {

using testsupport::MakeFile;
using testsupport::MakeTar;
using testsupport::MakeZip;
using testsupport::ProgramResult;
using testsupport::ZipEntry;

// Content-Length 10 counts the nine characters of the text and its newline. Refusals are compared
// with this whole answer, so they cannot differ in detail.
constexpr char kNotFound[] =
    "Status: 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nNot found\n";
// An array rather than a pointer, because Page uses sizeof, less the final NUL, to cut the header
// off the body. The charset follows from CHARSET=UTF-8 in the fixture's settings; the template
// test, whose settings lack it, gets a plain text/html.
constexpr char kPageHeader[] =
    "Content-Type: text/html; charset=utf-8\r\nX-Content-Type-Options: nosniff\r\n\r\n";

// A FILE_ID.DIZ as BBS uploads carry it: code page 437 box drawing, and markup to be escaped.
const std::string kDiz =
    "\xc9\xcd\xcd\xbb\r\n\xba <b>Lighthouse</b> & co \xba\r\n\xc8\xcd\xcd\xbc\r\n";

// The tags of the built-in layout: a "<" that opens anything else came from the archive.
const std::set<std::string> kLayoutTags = {"!DOCTYPE", "!--", "HTML", "/HTML", "HEAD", "/HEAD",
                                           "TITLE", "/TITLE", "BODY", "/BODY", "P", "/P", "A",
                                           "/A", "H1", "/H1", "H2", "/H2", "STRONG", "/STRONG",
                                           "PRE", "/PRE", "TABLE", "/TABLE", "TR", "/TR", "TH",
                                           "/TH", "TD", "/TD"};

class ContentsTest : public ::testing::Test {
 protected:
  // The longest deadline there is, which no loaded machine reaches for these archives; the case
  // of its own for the deadline sets the shortest.
  ContentsTest() : site_(SiteWithDeadline(60)) {}

  static std::unique_ptr<testsupport::BbsSite> SiteWithDeadline(int seconds) {
    return SiteWith("CONTENTSSECONDS=" + std::to_string(seconds) + "\n");
  }

  static std::unique_ptr<testsupport::BbsSite> SiteWith(const std::string& contentsLines) {
    return std::make_unique<testsupport::BbsSite>(
        "FILELINKPATH=/dl/\nMAPDRIVE=C:\\MAX\\FILE\\ /\nHTMLLINKPATH=/files/\n"
        "CHARSET=UTF-8\nCONTENTSENABLE=YES\n" +
        contentsLines);
  }

  // Publishes one area of the given archives (name and bytes), and a Sysop area of one.
  void Publish(const std::map<std::string, std::string>& archives) {
    mkbbs::Bbs bbs;
    mkbbs::AreaSpec pub;
    pub.name = "pub";
    pub.access = "Normal";
    pub.downloadPath = "C:\\MAX\\FILE\\PUB";
    pub.description = "Archives <of> all kinds";
    for (const auto& [name, bytes] : archives) {
      pub.files.push_back(MakeFile(name, "The archive " + name, 2001, 5, 17,
                                   static_cast<std::uint32_t>(bytes.size())));
    }
    // Copied from pub and then given other files. HIDDEN.ZIP is both listed and written to disk as
    // a sound archive, so a refusal points to the area's access and not to a missing file.
    mkbbs::AreaSpec sysop = pub;
    sysop.name = "sysop";
    sysop.access = "Sysop";
    sysop.downloadPath = "C:\\MAX\\FILE\\SYSOP";
    sysop.files = {MakeFile("HIDDEN.ZIP", "private")};
    bbs.areas = {pub, sysop};
    ASSERT_TRUE(site_->WriteBase(bbs));
    std::filesystem::create_directories(Folder("pub"));
    std::filesystem::create_directories(Folder("sysop"));
    std::filesystem::create_directories(site_->root() + "/tmp");
    for (const auto& [name, bytes] : archives) Put(Folder("pub") + name, bytes);
    Put(Folder("sysop") + "HIDDEN.ZIP", MakeZip({{"SECRET.TXT", "s"}}));
  }

  std::string Folder(const std::string& area) const {
    return site_->root() + "/bbs/c/max/file/" + area + "/";
  }

  // The stream is a temporary, closed at the end of the statement, so the bytes are written out
  // before a program started next reads them. Binary mode keeps line ends as given.
  static void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  ProgramResult Get(const std::string& uri, const std::string& method = "GET",
                    const std::map<std::string, std::string>& extra = {},
                    const std::string& errorLog = "") const {
    std::map<std::string, std::string> env = site_->Environment();
    env["REQUEST_METHOD"] = method;
    env["REQUEST_URI"] = uri;
    // A temporary file of gangway's or of libarchive's would land here and show in Snapshot().
    env["TMPDIR"] = site_->root() + "/tmp";
    for (const auto& [name, value] : extra) env[name] = value;
    if (errorLog.empty()) {
      return testsupport::RunProgram(GANGWAY_PROGRAM, {}, env, {"LISTORA_HANDOFF"}, site_->root());
    }
    env["LR_ERRORS"] = errorLog;
    return testsupport::RunProgram("/bin/sh",
                                   {"-c", "exec \"$0\" 2>\"$LR_ERRORS\"", GANGWAY_PROGRAM}, env,
                                   {"LISTORA_HANDOFF"}, site_->root());
  }

  // A GET whose standard error (the server's error log) goes to `errors`.
  ProgramResult GetLogged(const std::string& uri, std::string& errors) const {
    const std::string log = site_->root() + "/errors.txt";
    const ProgramResult answer = Get(uri, "GET", {}, log);
    std::ifstream in(log, std::ios::binary);
    errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return answer;
  }

  // The page of `name`, checked to be whole, to come after `header` and to open no markup but the
  // layout's.
  std::string Page(const std::string& name, const std::map<std::string, std::string>& extra = {},
                   const std::string& header = kPageHeader) const {
    return WholePage(name, Get("/dl/pub/" + name + "?contents", "GET", extra), header);
  }

  static std::string WholePage(const std::string& name, const ProgramResult& answer,
                               const std::string& header = kPageHeader) {
    EXPECT_EQ(answer.exitCode, 0) << name;
    EXPECT_TRUE(
        answer.output.starts_with(header + "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"))
        << name << ": " << answer.output.substr(0, 200);
    EXPECT_TRUE(answer.output.ends_with("</BODY>\r\n</HTML>\r\n<!-- End of document -->\r\n"))
        << name;
    const std::string body = answer.output.substr(std::min(header.size(), answer.output.size()));
    for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
      const std::size_t end = body.find_first_not_of(
          "/!-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", at + 1);
      const std::string tag = body.substr(at + 1, end - at - 1);
      EXPECT_TRUE(kLayoutTags.contains(tag)) << name << ": <" << tag;
    }
    EXPECT_EQ(body.find_first_of(std::string("\x1b\a\0", 3)), std::string::npos) << name;
    return body;
  }

  static std::string Note(const std::string& page) {
    const std::size_t start = page.find("<P><STRONG>");
    if (start == std::string::npos) return "";
    // 11 is the length of the opening P and STRONG tags, 3 and 8 characters. A page without a note
    // gives an empty string, which tests read as nothing to report.
    return page.substr(start + 11, page.find("</STRONG>", start) - start - 11);
  }

  static std::vector<std::string> Rows(const std::string& page) {
    std::vector<std::string> names;
    constexpr std::string_view kRow = "<TR><TD>";
    // A row that opens with a TD cell is a member; a heading row of TH cells does not match. The
    // name ends where the next cell begins, and the end mark stops before that cell's attributes,
    // so one with ALIGN=RIGHT is found too.
    for (std::size_t at = page.find(kRow); at != std::string::npos; at = page.find(kRow, at + 1)) {
      const std::size_t start = at + kRow.size();
      names.push_back(page.substr(start, page.find("</TD><TD", start) - start));
    }
    return names;
  }

  // Every path below the site's folder, with the size and time of each file.
  std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> Snapshot() const {
    std::map<std::string, std::pair<std::uintmax_t, std::int64_t>> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(site_->root())) {
      // The lookup creates the entry with zeros before the kind is tested, so folders are recorded
      // too and a newly made empty one changes the result.
      auto& [size, time] = found[entry.path().string()];
      if (!entry.is_regular_file()) continue;
      size = entry.file_size();
      time = entry.last_write_time().time_since_epoch().count();
    }
    return found;
  }

  // True when `text` is `before`, a decimal number, then `after`.
  static bool HasNumberBetween(std::string_view text, std::string_view before,
                               std::string_view after) {
    if (!text.starts_with(before) || !text.ends_with(after)) return false;
    const std::string_view number =
        text.substr(before.size(), text.size() - before.size() - after.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
  }

  std::unique_ptr<testsupport::BbsSite> site_;
};

TEST_F(ContentsTest, ShowsTheMembersTheDescriptionAndTheFile) {
  // Covers a description, a folder entry, a member of known size and a name in code page 437,
  // where byte 81 is u with diaeresis; the UTF-8 page has to show it as C3 BC.
  const std::string zip = MakeZip({{"FILE_ID.DIZ", kDiz},
                                   {"SRC/", ""},
                                   {"SRC/MAIN.C", std::string(1536, 'c')},
                                   {"F\x81R.TXT", "f"}});
  const std::string tarGz = testsupport::Gzip(MakeTar({{"desc.sdi", "a tar's description"},
                                                       {"lib/string.c", "int x;"}}));
  ASSERT_FALSE(tarGz.empty());
  Publish({{"GOOD.ZIP", zip}, {"SOURCE.TGZ", tarGz}});

  const std::string page = Page("GOOD.ZIP");
  EXPECT_EQ(Note(page), "");
  EXPECT_EQ(Rows(page), (std::vector<std::string>{"FILE_ID.DIZ", "SRC/", "SRC/MAIN.C",
                                                  "F\xc3\xbcR.TXT"}));
  EXPECT_NE(page.find("<TD ALIGN=RIGHT>1536</TD><TD>2001-05-17 13:45:30</TD>"), std::string::npos);
  // The box characters C9 CD CD BB become three UTF-8 bytes each, E2 95 94 for the first, while
  // the tags and the ampersand in the description are escaped.
  EXPECT_NE(page.find("<H2>FILE_ID.DIZ</H2>\r\n<PRE>\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90"
                      "\xe2\x95\x97\r\n\xe2\x95\x91 &lt;b&gt;Lighthouse&lt;/b&gt; &amp; co "
                      "\xe2\x95\x91\r\n"),
            std::string::npos)
      << page;
  // The file itself, and the way back to the listing page that shows it and to the download.
  EXPECT_NE(page.find("<TITLE>BBS File Listing - GOOD.ZIP</TITLE>"), std::string::npos);
  EXPECT_NE(page.find("<P><A HREF=\"/files/Pub.Html\">Pub</A></P>"), std::string::npos);
  EXPECT_NE(page.find("<P>The archive GOOD.ZIP</P>"), std::string::npos);
  EXPECT_NE(page.find(std::to_string(zip.size()) + " bytes, 2001-05-17 &middot; "
                      "<A HREF=\"/dl/pub/GOOD.ZIP\">Download</A>"),
            std::string::npos);

  const std::string tarPage = Page("SOURCE.TGZ");
  EXPECT_EQ(Rows(tarPage), (std::vector<std::string>{"desc.sdi", "lib/string.c"}));
  EXPECT_NE(tarPage.find("<H2>desc.sdi</H2>\r\n<PRE>a tar's description</PRE>"), std::string::npos);
}

// Each hostile archive gets a whole page that says what is wrong with it, and reading them writes
// nothing, neither beside the BBS's files nor in the temporary folder.
TEST_F(ContentsTest, HostileArchivesGetAPageThatSaysWhy) {
  std::vector<ZipEntry> many;
  for (int i = 0; i < 5003; ++i) many.push_back({"M" + std::to_string(i), ""});
  ZipEntry lockedDiz{"FILE_ID.DIZ", std::string(30, '\x7f')};
  lockedDiz.encrypted = true;
  ZipEntry lockedText{"SECRET.TXT", std::string(30, '\x11')};
  lockedText.encrypted = true;
  const std::string sound = MakeZip({{"ONE.TXT", "1"}, {"TWO.TXT", "2"}, {"THREE.TXT", "3"}});
  Publish({
      {"CUT.ZIP", sound.substr(0, 60)},
      {"BROKEN.TAR", [] {
         std::string tar = MakeTar({{"GOOD.TXT", "g"}, {"BAD.TXT", "b"}});
         tar[512 + 512 + 148] ^= 1;
         return tar;
       }()},
      {"MANY.ZIP", MakeZip(many)},
      {"BOMB.ZIP", MakeZip({{"FILE_ID.DIZ", "", 2ull << 30}, {"AFTER.TXT", "a"}})},
      {"LOCKED.ZIP", MakeZip({lockedDiz, {"OPEN.TXT", "o"}, lockedText})},
      {"PLAIN.ZIP", "Placeholder for PLAIN.ZIP of the sample BBS.\n"},
      {"EMPTY.ZIP", ""},
      {"NAMES.TAR", MakeTar({{"<script>alert(1)</script>", "m"},
                             {"BELL\a\x1b[31mRED\x7f\x01.TXT", "c"},
                             {"../../etc/passwd", "p"},
                             {"%FILELINK%&amp;", "t"},
                             {std::string(3000, 'x'), "l"}})},
  });
  const auto before = Snapshot();

  const std::string cut = Page("CUT.ZIP");
  EXPECT_EQ(Note(cut), "The archive is damaged after its first 1 member; the list stops there.");
  EXPECT_EQ(Rows(cut), std::vector<std::string>{"ONE.TXT"});

  EXPECT_EQ(Note(Page("BROKEN.TAR")),
            "The archive is damaged after its first 1 member; the list stops there.");

  const std::string manyPage = Page("MANY.ZIP");
  EXPECT_EQ(Note(manyPage), "");
  EXPECT_EQ(Rows(manyPage).size(), 5000u);
  EXPECT_EQ(Rows(manyPage).back(), "M4999");
  EXPECT_NE(manyPage.find("<P>3 more members are not listed.</P>"), std::string::npos);

  const std::string bomb = Page("BOMB.ZIP");
  EXPECT_EQ(Note(bomb), "FILE_ID.DIZ is longer than 64 KB: its first 64 KB are shown.");
  EXPECT_NE(bomb.find("<PRE>" + std::string(64 * 1024, 'A') + "</PRE>"), std::string::npos);
  EXPECT_EQ(Rows(bomb), (std::vector<std::string>{"FILE_ID.DIZ", "AFTER.TXT"}));

  const std::string locked = Page("LOCKED.ZIP");
  EXPECT_EQ(Note(locked), "2 members are encrypted. FILE_ID.DIZ is encrypted.");
  EXPECT_EQ(Rows(locked), (std::vector<std::string>{"FILE_ID.DIZ (encrypted)", "OPEN.TXT",
                                                    "SECRET.TXT (encrypted)"}));
  EXPECT_EQ(locked.find("<PRE>"), std::string::npos);

  for (const char* name : {"PLAIN.ZIP", "EMPTY.ZIP"}) {
    const std::string page = Page(name);
    EXPECT_EQ(Note(page), "This file is not an archive that can be looked inside.") << name;
    EXPECT_EQ(page.find("<TABLE"), std::string::npos) << name;
  }

  // Names are text: escaped, without control bytes, never a link, cut at 255 characters.
  EXPECT_EQ(Rows(Page("NAMES.TAR")),
            (std::vector<std::string>{"&lt;script&gt;alert(1)&lt;/script&gt;", "BELL[31mRED.TXT",
                                      "../../etc/passwd", "%FILELINK%&amp;amp;",
                                      std::string(250, 'x')}));
  EXPECT_EQ(Snapshot(), before);
}

// Two million members cannot be read in the one second that the shortest CONTENTSSECONDS allows:
// the page lists what was read by then and says so.
TEST_F(ContentsTest, AnArchiveThatTakesLongerThanTheDeadlineIsListedAsFarAsItWasRead) {
  site_ = SiteWithDeadline(1);
  const std::string millions = testsupport::MakeManyMemberTarGz(2'000'000);
  ASSERT_FALSE(millions.empty());
  Publish({{"MILLIONS.TGZ", millions}});
  const auto before = Snapshot();
  const std::string millionsPage = Page("MILLIONS.TGZ");
  EXPECT_TRUE(HasNumberBetween(Note(millionsPage),
                               "Reading the archive took longer than 1 second: ",
                               " members were read, and the archive may hold more."))
      << Note(millionsPage);
  EXPECT_EQ(Rows(millionsPage).size(), 5000u);
  const std::size_t more = millionsPage.find(" more members are not listed.</P>");
  ASSERT_NE(more, std::string::npos);
  EXPECT_TRUE(HasNumberBetween(
      millionsPage.substr(millionsPage.rfind("<P>", more), more - millionsPage.rfind("<P>", more)),
      "<P>", ""));
  EXPECT_EQ(Snapshot(), before);
}

// Whatever a ZIP's end record claims, a contents page raises the process's memory by at most
// 16 MB: here the record says the directory of 400000 members takes 100 bytes, which would have
// the whole directory taken into memory (some 60 MB) had it been believed.
TEST_F(ContentsTest, AZipWhoseEndRecordLiesCostsNoMoreMemoryThanAnother) {
  std::vector<ZipEntry> many;
  for (int i = 0; i < 400000; ++i) many.push_back({"M" + std::to_string(i), ""});
  std::string lying = MakeZip(many);
  const std::size_t end = lying.rfind("PK\5\6");
  ASSERT_NE(end, std::string::npos);
  lying.replace(end + 12, 4, std::string("\x64\0\0\0", 4));
  Publish({{"SMALL.ZIP", MakeZip({{"A.TXT", "a"}})}, {"LYING.ZIP", lying}});
  // The sanitizer's quarantine would hold on to freed memory and hide what the reading needs.
  const std::map<std::string, std::string> exact = {{"ASAN_OPTIONS", "quarantine_size_mb=0"}};
  const ProgramResult small = Get("/dl/pub/SMALL.ZIP?contents", "GET", exact);
  const ProgramResult read = Get("/dl/pub/LYING.ZIP?contents", "GET", exact);
  EXPECT_EQ(read.exitCode, 0);
  EXPECT_NE(read.output.find("M4999"), std::string::npos);
  EXPECT_LE(read.peakMemoryKb - small.peakMemoryKb, 16 * 1024)
      << small.peakMemoryKb << " KB for a small archive, " << read.peakMemoryKb << " KB";
}

// Whatever an archive claims, a page raises the process's memory by 16 MB at the most (the
// reading maps 12 MB at the most): a 7z whose header lists 300000 members, an xz dictionary of
// 1 GB and a zstd window of 128 MB, which 64 MB of zeros would fill that far, and a tar member's
// name of 20 MB. Each gets a page that says why it stops.
TEST_F(ContentsTest, WhateverAnyArchiveClaimsAPageCostsNoMoreThan16MB) {
  std::vector<std::string> many;
  for (int i = 0; i < 300000; ++i) many.push_back("F" + std::to_string(i));
  const std::string zeros =
      MakeTar({{"ZEROS.BIN", std::string(64 << 20, '\0')}, {"FILE_ID.DIZ", "behind"}});
  const std::map<std::string, std::string> archives = {
      {"SMALL.ZIP", MakeZip({{"A.TXT", "a"}})},
      {"MANY.7Z", testsupport::MakeSevenZip(many)},
      {"ZEROS.TXZ", testsupport::XzClaimingDictionary(zeros, 36)},
      {"ZEROS.TZST", testsupport::Compress("zstd", {"-c", "-q", "-1", "--long=27"}, zeros)},
      {"LONGNAME.TAR", MakeTar({{std::string(20 << 20, 'n'), "x"}})},
  };
  for (const auto& [name, bytes] : archives) {
    if (bytes.empty()) LISTORA_SKIP("xz or zstd is not installed");
  }
  Publish(archives);
  const std::string outOfMemory =
      "Reading the archive needs more memory than this server gives one page: 0 members were "
      "read, and the archive may hold more.";
  const std::map<std::string, std::string> notes = {
      {"MANY.7Z", outOfMemory},
      {"ZEROS.TXZ", outOfMemory},
      {"ZEROS.TZST", outOfMemory},
      {"LONGNAME.TAR", "This file is not an archive that can be looked inside."},
  };
  // The sanitizer's quarantine would hold on to freed memory and hide what the reading needs.
  const std::map<std::string, std::string> exact = {{"ASAN_OPTIONS", "quarantine_size_mb=0"}};
  const ProgramResult small = Get("/dl/pub/SMALL.ZIP?contents", "GET", exact);
  for (const auto& [name, note] : notes) {
    const ProgramResult read = Get("/dl/pub/" + name + "?contents", "GET", exact);
    EXPECT_EQ(Note(WholePage(name, read)), note) << name;
    EXPECT_LE(read.peakMemoryKb - small.peakMemoryKb, 16 * 1024)
        << name << ": " << small.peakMemoryKb << " KB for a small archive, " << read.peakMemoryKb
        << " KB";
  }
}

// A ZIP listed from its central directory has CONTENTSSECONDS; any other archive may have to be
// unpacked as far as its last member and has CONTENTSOTHERSECONDS. Between two asks for bytes
// libarchive unpacks all that they hold, and bzip2 streams may follow one another: here 70 of 113
// bytes, each 100 MB of zeros, the data of a member of 7 GB before the description. The page comes
// all the same once the time is up.
TEST_F(ContentsTest, AnArchiveToBeUnpackedHasATimeOfItsOwnAndKeepsIt) {
  site_ = SiteWith("CONTENTSSECONDS=60\nCONTENTSOTHERSECONDS=1\n");
  constexpr std::uint64_t kStreams = 70, kZeros = 100 << 20;
  const std::string zeros = testsupport::Compress("bzip2", {"-9c"}, std::string(kZeros, '\0'));
  if (zeros.empty()) LISTORA_SKIP("bzip2 is not installed");
  std::string bomb = testsupport::Compress(
      "bzip2", {"-9c"}, testsupport::TarMemberHeader("ZEROS.BIN", kStreams * kZeros));
  for (std::uint64_t i = 0; i < kStreams; ++i) bomb += zeros;
  bomb += testsupport::Compress("bzip2", {"-9c"}, MakeTar({{"FILE_ID.DIZ", "Behind 7 GB"}}));
  Publish({{"ZEROS.TBZ", bomb}});
  // Each stream's buffers are freed and made anew: the sanitizer's quarantine would keep them.
  const std::map<std::string, std::string> exact = {{"ASAN_OPTIONS", "quarantine_size_mb=0"}};
  const auto start = std::chrono::steady_clock::now();
  const std::string page = Page("ZEROS.TBZ", exact);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Note(page),
            "Reading the archive took longer than 1 second: 1 member was read, and the archive may "
            "hold more.");
  // Unpacking the whole member takes ten seconds and more.
  EXPECT_LT(took, std::chrono::seconds(5))
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

// CONTENTSREADERS archives are read at once by the site's processes together. While every place
// is taken, a page that would have to read its archive is answered at once: 503, with the time
// to wait, as a page that says so and still leads to the download; the error log says why. A
// HEAD reads nothing and answers as ever; once a place is free, the archive is read.
TEST_F(ContentsTest, WhileEveryReaderIsBusyAPageIsAnsweredAtOnceToBeAskedAgain) {
  site_ = SiteWith("CONTENTSREADERS=2\nCONTENTSSECONDS=9\n");
  Publish({{"GOOD.ZIP", MakeZip({{"A.TXT", "a"}})}});
  site::Site site;
  platform::FolderNames names;
  console::Report report;
  ASSERT_TRUE(site.ReadSettings(names, site_->configPath(), report)) << report.Messages();
  const std::string readers = download::ReadersName(names, site.settings);
  platform::SharedPlace first = platform::SharedPlace::TakeFree(readers, 2);
  const platform::SharedPlace second = platform::SharedPlace::TakeFree(readers, 2);
  ASSERT_TRUE(first.IsHeld() && second.IsHeld());
  EXPECT_FALSE(platform::SharedPlace::TakeFree(readers, 2).IsHeld());

  std::string errors;
  const std::string busy =
      WholePage("GOOD.ZIP", GetLogged("/dl/pub/GOOD.ZIP?contents", errors),
                std::string("Status: 503 Service Unavailable\r\nRetry-After: 9\r\n") + kPageHeader);
  EXPECT_EQ(Note(busy),
            "Other archives are being looked inside just now: ask for this page again in a few "
            "seconds.");
  EXPECT_TRUE(Rows(busy).empty());
  EXPECT_NE(busy.find("<A HREF=\"/dl/pub/GOOD.ZIP\">Download</A>"), std::string::npos);
  EXPECT_EQ(errors,
            "gangway: contents of C:\\MAX\\FILE\\PUB\\GOOD.ZIP: not read: every place "
            "for a reading was taken\n");
  EXPECT_EQ(Get("/dl/pub/GOOD.ZIP?contents", "HEAD").output, kPageHeader);

  first = platform::SharedPlace();
  EXPECT_EQ(Rows(Page("GOOD.ZIP")), std::vector<std::string>{"A.TXT"});
}

// A resident process reads an archive once for as long as the file stays as it is: asked again,
// the page is made from what it read, even while every reader is busy; a file written anew is
// read anew.
TEST_F(ContentsTest, AResidentProcessReadsEachVersionOfAnArchiveOnce) {
  Publish({{"GOOD.ZIP", MakeZip({{"A.TXT", "a"}})}, {"OTHER.TAR", MakeTar({{"B.TXT", "b"}})}});
  for (const auto& [name, value] : site_->Environment()) setenv(name.c_str(), value.c_str(), 1);
  unsetenv("LISTORA_HANDOFF");
  auto site = std::make_unique<download::DownloadSite>();
  platform::FolderNames names;
  ASSERT_TRUE(download::LoadDownloadSite(*site, nullptr, names, platform::StandardError()));
  const auto answer = [&site](const std::string& uri) {
    const std::map<std::string, std::string> request = {{"REQUEST_METHOD", "GET"},
                                                        {"REQUEST_URI", uri}};
    std::string bytes;
    platform::FolderNames requestNames;
    const int status = download::AnswerDownload(
        *site, requestNames,
        [&request](const char* name) -> const char* {
          const auto found = request.find(name);
          return found != request.end() ? found->second.c_str() : nullptr;
        },
        [&bytes](std::string_view part) { bytes += part; }, platform::StandardError());
    return std::make_pair(status, bytes);
  };
  const auto first = answer("/dl/pub/GOOD.ZIP?contents");
  ASSERT_EQ(first.first, download::kStatusOk);
  platform::SharedPlace place =
      platform::SharedPlace::TakeFree(download::ReadersName(names, site->site.settings), 1);
  ASSERT_TRUE(place.IsHeld());
  EXPECT_EQ(answer("/dl/pub/GOOD.ZIP?contents"), first);
  EXPECT_EQ(answer("/dl/pub/OTHER.TAR?contents").first, download::kStatusUnavailable);
  Put(Folder("pub") + "GOOD.ZIP", MakeZip({{"C.TXT", "c"}}));
  EXPECT_EQ(answer("/dl/pub/GOOD.ZIP?contents").first, download::kStatusUnavailable);
  place = platform::SharedPlace();
  const auto again = answer("/dl/pub/GOOD.ZIP?contents");
  EXPECT_EQ(again.first, download::kStatusOk);
  EXPECT_EQ(Rows(again.second), std::vector<std::string>{"C.TXT"});
}

// 7-Zip's own archives: Unicode names, and a list that is encrypted as a whole.
TEST_F(ContentsTest, ReadsSevenZipArchivesAsDebiansToolMakesThem) {
  const std::optional<std::string> sevenZip = testsupport::FindTool("7z");
  if (!sevenZip) LISTORA_SKIP("7z (p7zip-full) is not installed");
  testsupport::TempDir dir;
  dir.Write("caf\xc3\xa9.txt", "coffee");
  dir.Write("FILE_ID.DIZ", "Tools \xe2\x82\xac\r\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"a", "-bd", "TOOLS.7Z", "caf\xc3\xa9.txt", "FILE_ID.DIZ"},
        std::vector<std::string>{"a", "-bd", "-pLighthouse", "-mhe=on", "LOCKED.7Z",
                                 "FILE_ID.DIZ"}}) {
    ASSERT_EQ(testsupport::RunProgram(*sevenZip, args, {}, {}, dir.path()).exitCode, 0);
  }
  Publish({{"TOOLS.7Z", dir.Read("TOOLS.7Z")}, {"LOCKED.7Z", dir.Read("LOCKED.7Z")}});
  const std::string tools = Page("TOOLS.7Z");
  std::vector<std::string> names = Rows(tools);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FILE_ID.DIZ", "caf\xc3\xa9.txt"}));
  EXPECT_NE(tools.find("<PRE>Tools \xe2\x82\xac\r\n</PRE>"), std::string::npos);
  const std::string locked = Page("LOCKED.7Z");
  EXPECT_EQ(Note(locked), "The archive's list of members is encrypted: it cannot be shown.");
  EXPECT_TRUE(Rows(locked).empty());
}

// The operator's three lists replace the built-in layout, and a line holds the whole description
// however long it is.
TEST_F(ContentsTest, TheOperatorsTemplatesMakeThePage) {
  // Has to come before Publish, which writes into whatever site_ points to at that moment. Without
  // CHARSET, the header expected below names no character set.
  site_ = std::make_unique<testsupport::BbsSite>(
      "FILELINKPATH=/dl/\nMAPDRIVE=C:\\MAX\\FILE\\ /\nCONTENTSENABLE=YES\n"
      "TEMPLATECONTENTSHDR=<h1>%PAGENAME% in %AREANAME%</h1>"
      "%IFCONTENTSDIZ%<pre>%CONTENTSDIZ%</pre>\n"
      "TEMPLATECONTENTSITM=<li>%MEMBERNAME% %MEMBERSIZETEXT%\n");
  // 10000 bytes are 9.77 KB and print as 9.8 KB; the 2048 of A.TXT print as 2.0 KB.
  const std::string longDiz(10000, 'd');
  Publish({{"LONGDIZ.ZIP",
            MakeZip({{"FILE_ID.DIZ", longDiz}, {"A.TXT", std::string(2048, 'a')}})}});
  const ProgramResult answer = Get("/dl/pub/LONGDIZ.ZIP?contents");
  // The whole answer is compared: the document type, the generator comment and the closing comment
  // stay around the operator's lines even though the layout is replaced.
  EXPECT_EQ(answer.output,
            "Content-Type: text/html\r\nX-Content-Type-Options: nosniff\r\n\r\n"
            "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\r\n"
            "<!-- BBS HTML format file listing, generated by Listora V1.11 -->\r\n"
            "<h1>LONGDIZ.ZIP in Pub</h1><pre>" + longDiz + "</pre>\r\n"
            "<li>FILE_ID.DIZ 9.8 KB\r\n<li>A.TXT 2.0 KB\r\n<!-- End of document -->\r\n");
}

// A resident server answers request after request in one process: each answer must be the one
// a process of its own gives, whatever the requests before it left behind.
TEST_F(ContentsTest, AnswersInOneProcessAsEachInAProcessOfItsOwn) {
  const std::string claims =
      testsupport::XzClaimingDictionary(MakeTar({{"FILE_ID.DIZ", "Claims 1 GB"}}), 36);
  if (claims.empty()) LISTORA_SKIP("xz is not installed");
  Publish({{"GOOD.ZIP", MakeZip({{"FILE_ID.DIZ", kDiz}, {"A.TXT", "a"}})},
           {"OTHER.TAR", MakeTar({{"B.TXT", "b"}})},
           {"PLAIN.ZIP", "no archive"},
           {"CLAIMS.TXZ", claims}});
  for (const auto& [name, value] : site_->Environment()) setenv(name.c_str(), value.c_str(), 1);
  unsetenv("LISTORA_HANDOFF");
  auto site = std::make_unique<download::DownloadSite>();
  platform::FolderNames names;
  ASSERT_TRUE(download::LoadDownloadSite(*site, nullptr, names, platform::StandardError()));
  for (const char* uri :
       {"/dl/pub/GOOD.ZIP?contents", "/dl/pub/PLAIN.ZIP?contents", "/dl/pub/OTHER.TAR?contents",
        "/dl/pub/CLAIMS.TXZ?contents", "/dl/pub/GOOD.ZIP?contents", "/dl/pub/GOOD.ZIP",
        "/dl/pub/OTHER.TAR?contents", "/dl/pub/CLAIMS.TXZ?contents"}) {
    const std::map<std::string, std::string> request = {{"REQUEST_METHOD", "GET"},
                                                        {"REQUEST_URI", uri}};
    const auto lookup = [&request](const char* name) -> const char* {
      const auto found = request.find(name);
      return found != request.end() ? found->second.c_str() : nullptr;
    };
    std::string inProcess;
    platform::FolderNames requestNames;
    EXPECT_EQ(download::AnswerDownload(
                  *site, requestNames, lookup,
                  [&inProcess](std::string_view bytes) { inProcess += bytes; },
                  platform::StandardError()),
              download::kStatusOk)
        << uri;
    EXPECT_EQ(inProcess, Get(uri).output) << uri;
  }
}

TEST_F(ContentsTest, OnlyListedFilesHaveAPageAndOnlyWhileItIsOn) {
  const std::string zip = MakeZip({{"A.TXT", "a"}});
  Publish({{"GOOD.ZIP", zip}});
  // The addresses name a file in the Sysop area, an unlisted file, a path through the parent
  // folder, a folder, a data file and a name with a NUL. They share one answer, so it does not
  // tell which of them exist.
  for (const char* uri : {"/dl/sysop/HIDDEN.ZIP?contents", "/dl/pub/GUESS.ZIP?contents",
                          "/dl/pub/../sysop/HIDDEN.ZIP?contents", "/dl/pub/?contents",
                          "/dl/pub/FILES.DAT?contents", "/dl/pub/GOOD.ZIP%00?contents"}) {
    EXPECT_EQ(Get(uri).output, kNotFound) << uri;
  }
  // Any other query is still the download; so is ?contents while the pages are off.
  for (const char* uri : {"/dl/pub/GOOD.ZIP?contents=1", "/dl/pub/GOOD.ZIP?Contents",
                          "/dl/pub/GOOD.ZIP?from=feed"}) {
    // The query has to be exactly contents, in lower case and without a value. An answer ending in
    // a blank line and the archive's bytes shows that the file itself was sent.
    EXPECT_TRUE(Get(uri).output.ends_with("\r\n\r\n" + zip)) << uri;
  }
  EXPECT_TRUE(Get("/dl/pub/GOOD.ZIP?contents", "GET", {{"LISTORA_INI", [this] {
                    // Includes the site's own settings and then sets CONTENTSENABLE to NO, so the
                    // later line decides and the rest stays the same.
                    const std::string path = site_->root() + "/off.ini";
                    Put(path, "[LISTORA]\nINCLUDE=" + site_->configPath() +
                                  "\nCONTENTSENABLE=NO\n");
                    return path;
                  }()}})
                  .output.ends_with("\r\n\r\n" + zip));
  // HEAD gets the header of the page and no body.
  EXPECT_EQ(Get("/dl/pub/GOOD.ZIP?contents", "HEAD").output, kPageHeader);
}

}  // namespace
