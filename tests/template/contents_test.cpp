// The names of archive contents: the listing's link to a contents page, and the page's own
// variables over the archive the engine reads.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "fixture.h"
#include "shared/template/page_output.h"

namespace tmpl_test {
namespace {

using archives::Description;
using archives::Ending;

class TemplateContentsTest : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    engine.sources.contents = &contents;
  }

  archives::Contents contents;
};

TEST_F(TemplateContentsTest, ListingsLinkTheContentsOfArchivesWhileTheyAreOn) {
  SetField(Page().fileLinkPrefix, "/dl/pub/");
  const std::string line = "[%IFFILECONTENTS%%FILECONTENTSLINK%%ENDIF%|%FILECONTENTSLINK%]";
  std::strcpy(files.rows[0].name, "MY ARC.LZH");
  EXPECT_EQ(Expand(line), "[|]\r\n");  // CONTENTSENABLE off: nothing, whatever the name
  settings.CONTENTSENABLE = 1;
  EXPECT_EQ(Expand(line), "[/dl/pub/MY%20ARC.LZH?contents|/dl/pub/MY%20ARC.LZH?contents]\r\n");
  std::strcpy(files.rows[0].name, "PKZ204G.EXE");
  EXPECT_EQ(Expand(line), "[|/dl/pub/PKZ204G.EXE?contents]\r\n");
}

TEST_F(TemplateContentsTest, MembersShowNameSizeAndDateAsTheyAre) {
  archives::Member file{"DOCS/READ<ME>.TXT", 1536, true, 990107130, true};
  archives::Member folder{"DOCS/", 0, true, 0, false, true};
  archives::Member unknown{"", 0, false, 0, false, false, true};
  archives::Member empty{"EMPTY.TXT", 0, true};
  contents.members = {file, folder, unknown, empty};
  contents.memberCount = 4;
  const std::string line = "%MEMBERNAME%|%MEMBERSIZE%|%MEMBERSIZETEXT%|%MEMBERDATE%|"
                           "%IFMEMBERSIZE%sized%ENDIF%|%IFMEMBERENCRYPTED%locked";
  const platform::LocalDateTime when = platform::LocalDateTimeAt(990107130);
  char date[32];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", when.year % 10000u, when.month % 100u,
                when.day % 100u);
  EXPECT_EQ(Expand(line),
            "DOCS/READ&lt;ME&gt;.TXT|1536|1.5 KB|" + std::string(date) + "|sized|\r\n");
  // A folder has no size of its own, and a size the archive does not give is none either: the
  // condition leaves a size's label out with it.
  Page().memberIndex = 1;
  EXPECT_EQ(Expand(line), "DOCS/|||||\r\n");
  Page().memberIndex = 2;
  EXPECT_EQ(Expand(line), "|||||locked\r\n");
  Page().memberIndex = 3;  // an empty file has a size all the same
  EXPECT_EQ(Expand(line), "EMPTY.TXT|0|0 B||sized|\r\n");
  Page().memberIndex = 4;  // past the list: an empty member
  EXPECT_EQ(Expand(line), "|||||\r\n");
}

// Names and the description are the BBS's code page 437 unless they are UTF-8, as 7z and LZH
// names come out of the reader: either way the page gets its own characters.
TEST_F(TemplateContentsTest, ArchiveTextsTakeThePagesCharacters) {
  contents.members = {{"F\x81R.TXT"}, {"caf\xc3\xa9.txt"}};
  contents.descriptionText = "\xc9\xcd\xbb caf\xc3\xa9";  // not UTF-8 as a whole: code page 437
  const std::string line = "%MEMBERNAME%|%CONTENTSDIZ%";
  // Without CHARSET=UTF-8, code page 437 goes through CharMap as the sample maps it.
  settings.CHARALLOWHIBIT = 1;
  settings.CharMap[0x81] = 252;
  settings.CharMap[0x82] = 233;
  EXPECT_EQ(Expand(line), "F&uuml;R.TXT|&Eacute;&Iacute;&raquo; caf&Atilde;&copy;\r\n");
  Page().memberIndex = 1;
  EXPECT_EQ(Expand(line), "caf&eacute;.txt|&Eacute;&Iacute;&raquo; caf&Atilde;&copy;\r\n");
  SetField(settings.CHARSET, "UTF-8");
  EXPECT_EQ(Expand(line),
            "caf\xc3\xa9.txt|\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 caf\xe2\x94\x9c\xe2\x8c\x90\r\n");
  Page().memberIndex = 0;
  EXPECT_EQ(Expand(line).substr(0, 8), "F\xc3\xbcR.TXT");
}

TEST_F(TemplateContentsTest, TheNoteSaysHowTheReadingWent) {
  // The time the reading had is its own, not the configuration's: a ZIP and any other archive
  // may have had different times.
  settings.CONTENTSSECONDS = 7;
  contents.timeAllowed = std::chrono::seconds(5);
  struct Case {
    Ending ending;
    std::uint64_t count, encrypted;
    Description description;
    const char* note;
  };
  const Case cases[] = {
      {Ending::kComplete, 3, 0, Description::kWhole, ""},
      {Ending::kComplete, 0, 0, Description::kNone, "The archive holds no members."},
      {Ending::kNotAnArchive, 0, 0, Description::kNone,
       "This file is not an archive that can be looked inside."},
      {Ending::kDamaged, 0, 0, Description::kNone,
       "The archive is damaged: none of its members can be listed."},
      {Ending::kDamaged, 1, 0, Description::kNone,
       "The archive is damaged after its first 1 member; the list stops there."},
      {Ending::kEncryptedList, 0, 0, Description::kNone,
       "The archive's list of members is encrypted: it cannot be shown."},
      {Ending::kTimeUp, 812345, 0, Description::kNone,
       "Reading the archive took longer than 5 seconds: 812345 members were read, and the "
       "archive may hold more."},
      {Ending::kOutOfMemory, 0, 0, Description::kNone,
       "Reading the archive needs more memory than this server gives one page: 0 members were "
       "read, and the archive may hold more."},
      {Ending::kBusy, 0, 0, Description::kNone,
       "Other archives are being looked inside just now: ask for this page again in a few "
       "seconds."},
      {Ending::kComplete, 4, 2, Description::kEncrypted,
       "2 members are encrypted. FILE_ID.DIZ is encrypted."},
      {Ending::kComplete, 4, 1, Description::kCut,
       "1 member is encrypted. FILE_ID.DIZ is longer than 64 KB: its first 64 KB are shown."},
      {Ending::kComplete, 2, 0, Description::kOutOfMemory,
       "FILE_ID.DIZ needs more memory to be unpacked than this server gives one page."},
      {Ending::kDamaged, 2, 0, Description::kDamaged,
       "The archive is damaged after its first 2 members; the list stops there. FILE_ID.DIZ "
       "could not be read to its end: what could be read is shown."},
  };
  for (const Case& c : cases) {
    contents.ending = c.ending;
    contents.memberCount = c.count;
    contents.encryptedCount = c.encrypted;
    contents.description = c.description;
    contents.descriptionName = c.description == Description::kNone ? "" : "FILE_ID.DIZ";
    const std::string note = c.note;
    EXPECT_EQ(Expand("%IFCONTENTSNOTE%[%CONTENTSNOTE%]"), note.empty() ? "" : "[" + note + "]\r\n")
        << note;
  }
}

TEST_F(TemplateContentsTest, CountsTheMembersListedAndThoseThatAreNot) {
  const std::string line =
      "%CONTENTSCOUNT%%IFCONTENTSLIST% listed%ENDIF%%IFCONTENTSMORE% +%CONTENTSMORE%";
  EXPECT_EQ(Expand(line), "0\r\n");
  contents.members.resize(archives::kMaxListedMembers);
  contents.memberCount = 2'000'000;
  EXPECT_EQ(Expand(line), "2000000 listed +1995000\r\n");
}

// The whole description goes into one line when the page gives the line room for it.
TEST_F(TemplateContentsTest, TheDescriptionIsWholeInALineWithRoomForIt) {
  contents.descriptionText = std::string(archives::kMaxDescriptionBytes, '<');
  const std::size_t room = tmpl::kLineBufferSize + archives::kMaxDescriptionBytes * 8;
  std::string line;
  {
    tmpl::PageOutput output(engine, [&line](std::string_view bytes) { line += bytes; }, room,
                            room);
    output.WriteTemplateLine("<PRE>%CONTENTSDIZ%</PRE>", 0, 0);
  }
  EXPECT_EQ(line.size(), 5 + archives::kMaxDescriptionBytes * 4 + 6 + 2);
  EXPECT_TRUE(line.ends_with("&lt;</PRE>\r\n"));
  // In a line buffer of its usual size it is cut, never inside an entity.
  EXPECT_TRUE(Expand("%CONTENTSDIZ%").ends_with("&lt;\r\n"));
  EXPECT_LT(Expand("%CONTENTSDIZ%").size(), static_cast<std::size_t>(tmpl::kLineBufferSize));
}

}  // namespace
}  // namespace tmpl_test
