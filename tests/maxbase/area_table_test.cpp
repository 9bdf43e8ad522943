// The area table: privilege names, the areas a FAREA.DAT yields, and the limits of its format.
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/area_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base_fixture.h"
#include "run_program.h"
#include "mkbbs/writer.h"

namespace {

using maxbase::AreaTable;
using maxbase::BaseLayout;
using maxbase::kAreaMode;
using maxbase::kThresholdMode;
using maxbasetest::AreaFileHeader;
using maxbasetest::AsString;
using maxbasetest::Bytes;
using maxbasetest::CapturedOutput;
using maxbasetest::RawArea;
using maxbasetest::SimpleArea;

// These tests write small area files into a temporary folder, read them with ReadAreaTable and
// compare the resulting table. Files come from two sources: the mkbbs writer, for a whole
// plausible setup, and RawArea records appended byte by byte, for damaged or extreme input. Tests
// that depend on the size of the extension entries run once for each layout, or build their files
// with chosen sizes to see which layout the reader settles on. Names, levels, thresholds and the
// area limit are checked beside them. A return of 0 means the data could be read as far as it
// goes, -1 that there is no usable file.
struct PrivilegeCase {
  const char* text;
  maxbase::PrivilegeMode mode;
  bool listKeyAreas;
  std::uint16_t level;
};

TEST(PrivilegeLevel, NamesAliasesKeysAndModes) {
  // In area mode a text that is not recognised gives 65535, the same level as Hidden; in threshold
  // mode it gives 0. The name must be a whole word ended by a space, a slash or the end of the
  // text, so "Normalx" fails. What follows a slash marks a key area: "Normal/1" is 30 when key
  // areas are listed and 65535 when they are not.
  const PrivilegeCase cases[] = {
      {"Transient", kAreaMode, false, 0},       {"Demoted", kAreaMode, false, 10},
      {"Limited", kAreaMode, false, 20},        {"Normal", kAreaMode, false, 30},
      {"Worthy", kAreaMode, false, 40},         {"Privil", kAreaMode, false, 50},
      {"Favored", kAreaMode, false, 60},        {"Extra", kAreaMode, false, 70},
      {"Clerk", kAreaMode, false, 80},          {"AsstSysop", kAreaMode, false, 90},
      {"SYSOP", kAreaMode, false, 100},         {"Hidden", kAreaMode, false, 65535},
      {"Twit", kAreaMode, false, 0},            {"disgrace", kAreaMode, false, 10},
      {"Normal/1", kAreaMode, true, 30},        {"Normal/1", kAreaMode, false, 65535},
      {"Twit/AB", kAreaMode, true, 0},          {"Normal and more", kAreaMode, false, 30},
      {"Normal/1 more", kAreaMode, true, 30},   {"Normalx", kAreaMode, false, 65535},
      {"Extra", kThresholdMode, false, 70},     {"Extar", kThresholdMode, false, 0},
      {"", kAreaMode, false, 65535},            {"", kThresholdMode, false, 0},
      {"Twitter", kAreaMode, false, 65535},     {" Normal", kAreaMode, false, 65535},
      {"Limited/", kAreaMode, true, 20},        {"/Normal", kAreaMode, true, 65535},
  };
  for (const PrivilegeCase& c : cases) {
    EXPECT_EQ(maxbase::PrivilegeLevel(c.text, c.mode, c.listKeyAreas), c.level)
        << '"' << c.text << "\" mode " << c.mode << " keys " << c.listKeyAreas;
  }
  // No text at all counts as a misspelt threshold. The call after it leaves out the last arguments
  // and so checks their defaults.
  EXPECT_EQ(maxbase::PrivilegeLevel(nullptr, kThresholdMode), 0);
  EXPECT_EQ(maxbase::PrivilegeLevel("Sysop"), 100);
}

class AreaTableTest : public testing::Test {
 protected:
  std::string WriteAreaFile(const Bytes& bytes, const std::string& name = "FAREA.DAT") {
    return dir_.Write(name, AsString(bytes));
  }
  int Read(AreaTable& table, bool includeCdRom = false, const char* listPrivBelow = "Extra",
           bool listKeyAreas = false) {
    report_ = {};
    return maxbase::ReadAreaTable(names_, table, dir_.path().c_str(), "FAREA.DAT", includeCdRom,
                                  listPrivBelow, listKeyAreas, report_);
  }
  // The diagnostic lines of the last reading, each with its line end.
  std::string ReportedDiagnostics() const {
    std::string lines;
    console::DiagnoseReport(report_, [&lines](std::string_view bytes) { lines += bytes; });
    return lines;
  }
  testsupport::TempDir dir_;
  platform::FolderNames names_;
  console::Report report_;
};

// The reader tests that depend on the layout run once for each build of Maximus.
class AreaLayoutTest : public AreaTableTest, public testing::WithParamInterface<BaseLayout> {
 protected:
  // 8 bytes for the OS/2 layout and 12 for the UNIX one.
  std::size_t ExtensionSize() const { return maxbase::AreaExtensionSize(GetParam()); }
};

// The test framework accepts only letters, digits and underscores in these names, so the layouts
// are spelled out plainly.
std::string LayoutName(const testing::TestParamInfo<BaseLayout>& info) {
  return info.param == BaseLayout::kUnix ? "Unix" : "Os2";
}

INSTANTIATE_TEST_SUITE_P(Builds, AreaLayoutTest,
                         testing::Values(BaseLayout::kOs2, BaseLayout::kUnix), LayoutName);

// A BBS as the maker writes it: divisions, a CD-ROM area, a never-published one, key areas.
mkbbs::Bbs SampleBbs(const std::string& maxPath) {
  mkbbs::Bbs bbs;
  bbs.maxPath = maxPath;
  // The two extension entries of an ordinary area are what lets the reader tell the layouts apart.
  // The download path has no separator at its end, so one added by the writer shows.
  auto area = [](const char* name, const char* access, std::uint16_t attributes = 0) {
    mkbbs::AreaSpec entry;
    entry.name = name;
    entry.access = access;
    entry.attributes = attributes;
    entry.downloadPath = std::string("File\\") + name;
    entry.description = std::string("All about ") + name;
    entry.extensionCount = 2;
    return entry;
  };
  mkbbs::AreaSpec division = area("games", "Normal");
  division.kind = mkbbs::EntryKind::kDivisionBegin;
  // Division records carry no extension entries, which leaves the decision about the layout to
  // games.dos, the second record.
  division.extensionCount = 0;
  mkbbs::AreaSpec end;
  end.kind = mkbbs::EntryKind::kDivisionEnd;
  end.extensionCount = 0;
  bbs.areas = {division,
               area("games.dos", "Normal"),
               area("games.cd", "Worthy", maxbase::kAreaCdRom),
               area("games.os2", "Normal/1"),
               end,
               area("secret", "Favored", maxbase::kAreaNeverPublish),
               area("sysop", "Sysop More text")};
  // This path already ends in a separator, to show that the UNIX layout does not lead to a second
  // one.
  bbs.areas.back().downloadPath = "C:\\SYSOP\\";
  return bbs;
}

TEST_P(AreaLayoutTest, ReadsWhatTheMakerWrites) {
  mkbbs::Bbs bbs = SampleBbs(dir_.path());
  // Written with a lower-case ending and read as FAREA.DAT, so the lookup has to ignore letter
  // case.
  ASSERT_EQ(mkbbs::WriteBytes(dir_.path() + "/FAREA.dat",
                              mkbbs::BuildAreaFile(bbs.areas, GetParam())),
            0);

  AreaTable table;
  ASSERT_EQ(Read(table), 0);
  EXPECT_EQ(table.layout, GetParam());
  // Seven records give five entries: games.cd is left out because CD-ROM areas were not asked for,
  // and secret because it is never published.
  ASSERT_EQ(table.entries.size(), 5u);
  const struct {
    const char* name;
    std::uint16_t level;
    std::int16_t division;
  } expected[] = {{"Games", 30, maxbase::kDivisionBegin},
                  {"Games.Dos", 30, maxbase::kOrdinaryArea},
                  {"Games.Os2", 65535, maxbase::kOrdinaryArea},
                  {"", 65535, maxbase::kDivisionEnd},
                  {"Sysop", 100, maxbase::kOrdinaryArea}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(table.entries[i].name, expected[i].name) << i;
    EXPECT_EQ(table.entries[i].level, expected[i].level) << i;
    EXPECT_EQ(table.entries[i].division, expected[i].division) << i;
  }
  // The UNIX build ends download paths in "/"; after a "\\" that makes one separator.
  EXPECT_EQ(table.entries[1].downloadPath,
            GetParam() == BaseLayout::kUnix ? "File\\games.dos/" : "File\\games.dos");
  EXPECT_EQ(table.entries[4].downloadPath, "C:\\SYSOP\\");
  EXPECT_EQ(table.entries[1].description, "All about games.dos");
  EXPECT_EQ(table.entries[1].listPath, "");
  EXPECT_EQ(table.entries[3].downloadPath, "");

  // The CD-ROM area takes its place, and with it the area numbers of the areas after it.
  ASSERT_EQ(Read(table, true, "Extra", true), 0);
  // The CD-ROM area comes in at index 2 and moves Games.Os2 from 2 to 3. The area that is never
  // published stays out here too.
  ASSERT_EQ(table.entries.size(), 6u);
  EXPECT_EQ(table.entries[2].name, "Games.Cd");
  EXPECT_EQ(table.entries[3].level, 30);  // Normal/1 with key areas listed
  maxbase::FreeAreaTable(table);
  EXPECT_TRUE(table.entries.empty());
}

TEST_F(AreaTableTest, ListPrivBelowBecomesThePublishThreshold) {
  // A file with only its header is enough, because the threshold comes from the argument and not
  // from the areas.
  WriteAreaFile(AreaFileHeader());
  AreaTable table;
  maxbase::AreaEntry favored, extra;
  favored.level = 60;
  extra.level = 70;
  ASSERT_EQ(Read(table, false, "Extra"), 0);
  EXPECT_EQ(table.publishBelow, 70);
  // The comparison is strict: with a threshold of 70, level 60 is published and level 70 is not.
  EXPECT_TRUE(maxbase::IsAreaPublished(table, favored));
  EXPECT_FALSE(maxbase::IsAreaPublished(table, extra));
  ASSERT_EQ(Read(table, false, "Exrta"), 0);  // misspelt: nothing is published
  EXPECT_EQ(table.publishBelow, 0);
  // Even the lowest level, 0, is not below a threshold of 0.
  maxbase::AreaEntry transient;
  transient.level = 0;
  EXPECT_FALSE(maxbase::IsAreaPublished(table, transient));
}

TEST_F(AreaTableTest, FileNameDefaultsAndLetterCase) {
  Bytes bytes = AreaFileHeader();
  SimpleArea("one").AppendTo(bytes);
  dir_.Write("max/farea.dat", AsString(bytes));
  AreaTable table;
  const std::string maxPath = dir_.path() + "\\MAX\\";  // trailing backslash: no second one
  ASSERT_EQ(maxbase::ReadAreaTable(names_, table, maxPath.c_str(), nullptr, false, "Extra", false,
                                   report_),
            0);
  EXPECT_EQ(table.entries.size(), 1u);
  ASSERT_EQ(maxbase::ReadAreaTable(names_, table, (dir_.path() + "/max").c_str(), "", false,
                                   "Extra", false, report_),
            0);
  EXPECT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(maxbase::ReadAreaTable(names_, table, dir_.path().c_str(), "NONE.DAT", false, "Extra",
                                   false, report_),
            -1);
  EXPECT_TRUE(table.entries.empty());
}

// Hand-made files for the ends of the format: each gives the names of the areas it yields. A
// first area with extension entries sets the layout, so that they are skipped by its size.
TEST_P(AreaLayoutTest, EdgesOfTheFormat) {
  // Having two extension entries, this area fixes the layout before any of the areas under test is
  // reached.
  RawArea lead = SimpleArea("lead");
  lead.extensions = 2;
  auto build = [&](std::initializer_list<RawArea> areas) {
    Bytes bytes = AreaFileHeader();
    lead.AppendTo(bytes, ExtensionSize());
    for (const RawArea& area : areas) area.AppendTo(bytes, ExtensionSize());
    return bytes;
  };
  RawArea otherVersion = SimpleArea("b");
  // A record length other than 64 ends the reading, so the area after this one is lost as well.
  otherVersion.recordLength = 66;
  RawArea bigHeap = SimpleArea("big");
  // One byte above the limit. The area is passed over but its bytes are still skipped, so the next
  // one is found; the heap of 2048 below is read.
  bigHeap.heap.resize(2049, 'x');
  RawArea fullHeap = SimpleArea("full");
  fullHeap.heap.resize(2048, 'x');
  RawArea noHeap = SimpleArea("none");
  noHeap.heap.clear();
  RawArea outside = SimpleArea("outside");
  // Valid offsets run from 0 to the heap size less one. An offset beyond them gives an empty text,
  // and the area itself is kept.
  outside.name = static_cast<std::uint16_t>(outside.heap.size());  // just past the end
  outside.description = 60000;
  RawArea unterminated;
  // The name starts at offset 3 and runs to the last heap byte with no zero after it, so the
  // reader has to stop at the heap's end.
  unterminated.heap = {'a', 'b', 0, 'n', 'a', 'm', 'e'};
  unterminated.name = 3;
  RawArea withExtensions = SimpleArea("ext");
  withExtensions.extensions = 3;
  RawArea truncatedHeap = SimpleArea("cut");
  // Announces one byte more than is written. As the last area, it makes the file end inside its
  // heap.
  truncatedHeap.heapLength = static_cast<int>(truncatedHeap.heap.size()) + 1;

  const struct {
    const char* what;
    Bytes bytes;
    std::vector<std::string> names;
  } cases[] = {
      {"empty file", {}, {}},
      {"header only", AreaFileHeader(), {}},
      {"record from another version", build({SimpleArea("a"), otherVersion, SimpleArea("c")}),
       {"Lead", "A"}},
      {"heap above 2048 passed over", build({bigHeap, SimpleArea("next")}), {"Lead", "Next"}},
      {"heap of 2048 read", build({fullHeap}), {"Lead", "Full"}},
      {"no heap passed over", build({noHeap, SimpleArea("next")}), {"Lead", "Next"}},
      {"offsets outside the heap", build({outside}), {"Lead", ""}},
      {"text without zero ends at the heap's end", build({unterminated}), {"Lead", "Name"}},
      {"extension entries skipped", build({withExtensions, SimpleArea("two")}),
       {"Lead", "Ext", "Two"}},
      {"short heap ends the data", build({SimpleArea("one"), truncatedHeap}), {"Lead", "One"}},
  };
  for (const auto& c : cases) {
    WriteAreaFile(c.bytes);
    AreaTable table;
    // Cut or foreign data is no error: each of these files returns 0 with the areas read before
    // the trouble.
    ASSERT_EQ(Read(table), 0) << c.what;
    std::vector<std::string> names;
    for (const maxbase::AreaEntry& entry : table.entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names) << c.what;
  }
}

// Hand-made files in which the first area with extension entries decides the layout, or cannot.
TEST_F(AreaTableTest, LayoutDecidedAtTheFirstExtensionEntries) {
  struct Placed {
    RawArea area;
    std::size_t extensionSize;
  };
  auto build = [](std::initializer_list<Placed> areas) {
    Bytes bytes = AreaFileHeader();
    for (const Placed& placed : areas) placed.area.AppendTo(bytes, placed.extensionSize);
    return bytes;
  };
  auto with = [](const char* name, std::uint16_t extensions) {
    RawArea area = SimpleArea(name);
    area.extensions = extensions;
    return area;
  };
  // A heap whose last texts are "@" and "Y": read with 8-byte entries, its last bytes look like
  // the start of a fixed record, so both sizes find the length word 64 after the heap.
  RawArea twoFaced = with("two", 1);
  for (char c : std::string("@\0Y", 3)) twoFaced.heap.push_back(static_cast<unsigned char>(c));
  twoFaced.heap.push_back(0);
  RawArea cutHeap = SimpleArea("cut");
  cutHeap.heapLength = static_cast<int>(cutHeap.heap.size()) + 1;
  Bytes cutInside = build({{SimpleArea("a"), 8}, {with("b", 3), 12}});
  cutInside.resize(cutInside.size() - 1);

  const struct {
    const char* what;
    Bytes bytes;
    int result;
    BaseLayout layout;
    std::vector<std::string> names;
    const char* diagnostic;  // what standard error says
  } cases[] = {
      {"12-byte entries between areas",
       build({{SimpleArea("a"), 8}, {with("b", 3), 12}, {with("c", 1), 12}, {SimpleArea("d"), 8}}),
       0, BaseLayout::kUnix, {"A", "B", "C", "D"}, ""},
      {"8-byte entries between areas",
       build({{SimpleArea("a"), 8}, {with("b", 3), 8}, {with("c", 1), 8}, {SimpleArea("d"), 8}}),
       0, BaseLayout::kOs2, {"A", "B", "C", "D"}, ""},
      {"no extension entries", build({{SimpleArea("a"), 8}, {SimpleArea("b"), 12}}), 0,
       BaseLayout::kUndecided, {"A", "B"}, ""},
      {"12-byte entries in the last area", build({{SimpleArea("a"), 8}, {with("b", 1), 12}}), 0,
       BaseLayout::kUnix, {"A", "B"}, ""},
      {"8-byte entries in the last area", build({{SimpleArea("a"), 8}, {with("b", 1), 8}}), 0,
       BaseLayout::kOs2, {"A", "B"}, ""},
      {"both sizes fit", build({{SimpleArea("a"), 8}, {twoFaced, 12}, {cutHeap, 12}}), -1,
       BaseLayout::kUndecided, {}, "both the OS/2 (8-byte) and the UNIX (12-byte) layout"},
      {"neither size fits", build({{SimpleArea("a"), 8}, {with("b", 1), 10}, {SimpleArea("c"), 8}}),
       -1, BaseLayout::kUndecided, {},
       "neither the OS/2 (8-byte) nor the UNIX (12-byte) layout"},
      {"file cut inside the deciding area", cutInside, 0, BaseLayout::kUndecided, {"A"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAreaFile(c.bytes);
    AreaTable table;
    int result = 0;
    EXPECT_EQ(CapturedOutput([&] { result = Read(table); }), "");
    const std::string diagnostic = ReportedDiagnostics();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(table.layout, c.layout);
    std::vector<std::string> names;
    for (const maxbase::AreaEntry& entry : table.entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
    if (c.diagnostic[0] == '\0') {
      EXPECT_EQ(diagnostic, "");
    } else {
      // The deciding area is the second, after the header and the first area.
      const std::size_t at = 4 + 64 + SimpleArea("a").heap.size();
      EXPECT_EQ(diagnostic, dir_.path() + "\\FAREA.DAT: refused: the extension entries of the " +
                                "area at byte " + std::to_string(at) + " fit " + c.diagnostic +
                                "\n");
    }
  }
}

TEST_F(AreaTableTest, OffsetsOutsideTheHeapGiveEmptyTexts) {
  Bytes bytes = AreaFileHeader();
  RawArea area = SimpleArea("x");
  // The offset just past the heap and the largest possible one are both outside. The download path
  // is left alone and must still come through.
  area.description = static_cast<std::uint16_t>(area.heap.size());
  area.access = 65535;
  area.AppendTo(bytes);
  WriteAreaFile(bytes);
  AreaTable table;
  ASSERT_EQ(Read(table), 0);
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries[0].description, "");
  EXPECT_EQ(table.entries[0].level, 65535);  // no access text: not recognised
  EXPECT_EQ(table.entries[0].downloadPath, "C:\\FILES\\x");
}

// The table holds 2800 areas; the warning comes when the 2800th is stored, even as the last.
TEST_F(AreaTableTest, AreaLimit) {
  for (int total : {2799, 2800, 2801}) {
    Bytes bytes = AreaFileHeader();
    RawArea skipped = SimpleArea("cd");
    skipped.attributes = maxbase::kAreaCdRom;
    skipped.AppendTo(bytes);
    for (int i = 0; i < total; ++i) SimpleArea("a" + std::to_string(i)).AppendTo(bytes);
    WriteAreaFile(bytes);
    AreaTable table;
    int result = 1;
    EXPECT_EQ(CapturedOutput([&] { result = Read(table); }), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(table.entries.size(), static_cast<std::size_t>(std::min(total, 2800))) << total;
    EXPECT_EQ(report_.Messages(), total >= 2800 ? "\aWARNING: Maximum file areas exceeded!\n" : "")
        << total;
    EXPECT_EQ(table.entries.back().name, "A" + std::to_string(std::min(total, 2800) - 1));
  }
}

}  // namespace
