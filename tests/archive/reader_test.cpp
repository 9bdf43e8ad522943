// The archive reader on archives made at test time, sound and hostile: what it lists, the
// description it takes, where it stops and how it says why.
#include "archive/reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "archive_maker.h"
#include "run_program.h"
#include "skip.h"

namespace {

using archives::Contents;
using archives::Description;
using archives::Ending;
using testsupport::MakeTar;
using testsupport::MakeZip;
using testsupport::TarEntry;
using testsupport::ZipEntry;

constexpr auto kAmpleTime = std::chrono::seconds(60);

Contents Read(const std::string& bytes, std::chrono::milliseconds time = kAmpleTime) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return archives::ReadContents(archives::Source::OfMemory({data, bytes.size()}), {time, time});
}

std::vector<std::string> Names(const Contents& contents) {
  std::vector<std::string> names;
  for (const archives::Member& member : contents.members) names.push_back(member.name);
  return names;
}

TEST(ArchiveReaderTest, ListsMembersWithSizesDatesAndTheDescription) {
  const Contents zip = Read(MakeZip({{"FILE_ID.DIZ", "Lighthouse tools\r\n"},
                                     {"DOCS/", ""},
                                     {"DOCS/README.TXT", std::string(1234, 'r')}}));
  EXPECT_EQ(zip.ending, Ending::kComplete) << zip.diagnostic;
  ASSERT_EQ(Names(zip), (std::vector<std::string>{"FILE_ID.DIZ", "DOCS/", "DOCS/README.TXT"}));
  EXPECT_EQ(zip.memberCount, 3u);
  EXPECT_TRUE(zip.members[1].folder);
  EXPECT_EQ(zip.members[2].size, 1234u);
  ASSERT_TRUE(zip.members[2].modifiedKnown);
  // A DOS time is local time: it reads back as it was stored.
  const platform::LocalDateTime when = platform::LocalDateTimeAt(zip.members[2].modified);
  EXPECT_EQ((std::vector<int>{when.year, when.month, when.day, when.hours, when.minutes}),
            (std::vector<int>{2001, 5, 17, 13, 45}));
  EXPECT_EQ(zip.description, Description::kWhole);
  EXPECT_EQ(zip.descriptionName, "FILE_ID.DIZ");
  EXPECT_EQ(zip.descriptionText, "Lighthouse tools\r\n");

  // LZH, as most DOS uploads were packed: its names in code page 437 come out in UTF-8.
  const Contents lzh =
      Read(testsupport::MakeLzh({{"M\x9aNCHEN.TXT", "Servus"}, {"DESC.SDI", "Bavaria"}}));
  EXPECT_EQ(lzh.ending, Ending::kComplete) << lzh.diagnostic;
  ASSERT_EQ(Names(lzh), (std::vector<std::string>{"M\xc3\x9cNCHEN.TXT", "DESC.SDI"}));
  EXPECT_EQ(lzh.members[0].size, 6u);
  EXPECT_EQ(lzh.descriptionText, "Bavaria");
}

TEST(ArchiveReaderTest, TakesTheDescriptionMemberByItsNameAtTheTop) {
  struct Case {
    std::vector<TarEntry> entries;
    std::string name, text;
  };
  const Case cases[] = {
      {{{"desc.sdi", "sdi"}}, "desc.sdi", "sdi"},
      {{{"DESC.SDI", "sdi"}, {"File_Id.Diz", "diz"}}, "File_Id.Diz", "diz"},  // the DIZ wins
      {{{"FILE_ID.DIZ", "first"}, {"FILE_ID.DIZ", "second"}}, "FILE_ID.DIZ", "first"},
      {{{"./FILE_ID.DIZ", "dotted"}}, "./FILE_ID.DIZ", "dotted"},
      {{{"SUB/FILE_ID.DIZ", "deeper"}, {"FILE_ID.DIZ.BAK", "x"}}, "", ""},
      {{{"FILE_ID.DIZ", "", '5'}}, "", ""},  // a folder of that name
  };
  for (const Case& c : cases) {
    const Contents contents = Read(MakeTar(c.entries));
    EXPECT_EQ(contents.ending, Ending::kComplete);
    EXPECT_EQ(contents.descriptionName, c.name);
    EXPECT_EQ(contents.descriptionText, c.text);
    EXPECT_EQ(contents.description, c.name.empty() ? Description::kNone : Description::kWhole);
  }
}

// The description stops at 64 KB however far it unpacks, and the members after it are still read.
TEST(ArchiveReaderTest, ReadsNoMoreThan64KilobytesOfADescriptionBomb) {
  constexpr std::uint64_t kTwoGigabytes = 2ull << 30;
  const Contents contents = Read(MakeZip({{"FILE_ID.DIZ", "", kTwoGigabytes}, {"AFTER.TXT", "x"}}));
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  EXPECT_EQ(contents.description, Description::kCut);
  EXPECT_EQ(contents.descriptionText, std::string(archives::kMaxDescriptionBytes, 'A'));
  EXPECT_EQ(Names(contents), (std::vector<std::string>{"FILE_ID.DIZ", "AFTER.TXT"}));
  EXPECT_EQ(contents.members[0].size, kTwoGigabytes);

  const std::string wholeText(archives::kMaxDescriptionBytes, 'e');
  const Contents exact = Read(MakeTar({{"FILE_ID.DIZ", wholeText}}));
  EXPECT_EQ(exact.description, Description::kWhole);
  EXPECT_EQ(exact.descriptionText.size(), archives::kMaxDescriptionBytes);
}

TEST(ArchiveReaderTest, ListsTheFirst5000MembersAndCountsTheRest) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 5003; ++i) entries.push_back({"F" + std::to_string(i), ""});
  const Contents contents = Read(MakeZip(entries));
  EXPECT_EQ(contents.ending, Ending::kComplete);
  EXPECT_EQ(contents.members.size(), archives::kMaxListedMembers);
  EXPECT_EQ(contents.members.back().name, "F4999");
  EXPECT_EQ(contents.memberCount, 5003u);
}

// A central directory of over 2 MB is not held in memory: the members are followed one by one.
TEST(ArchiveReaderTest, ReadsALargeCentralDirectoryMemberByMember) {
  std::vector<ZipEntry> entries;
  const std::string longName(60, 'n');
  for (int i = 0; i < 50000; ++i) entries.push_back({longName + std::to_string(i), ""});
  const Contents contents = Read(MakeZip(entries));
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  EXPECT_EQ(contents.members.size(), archives::kMaxListedMembers);
  EXPECT_EQ(contents.memberCount, 50000u);
}

// A ZIP behind a program that unpacks it (a self-extracting archive, "MZ" first) gives its
// offsets from where the ZIP starts; it is read from there.
TEST(ArchiveReaderTest, ReadsASelfExtractingZipBehindItsProgram) {
  const std::string zip = MakeZip({{"FILE_ID.DIZ", "Unpacks itself"}, {"A.TXT", "a"}});
  const Contents contents = Read("MZ" + std::string(5000, '\x90') + zip);
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  EXPECT_EQ(Names(contents), (std::vector<std::string>{"FILE_ID.DIZ", "A.TXT"}));
  EXPECT_EQ(contents.descriptionText, "Unpacks itself");
}

// End records whose fields do not agree with where they sit are not believed: the members are
// followed one by one, all of them found.
TEST(ArchiveReaderTest, ReadsAZipWhoseEndRecordLiesMemberByMember) {
  std::vector<ZipEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({"F" + std::to_string(i), "x"});
  const std::string honest = MakeZip(entries);
  const std::size_t end = honest.rfind("PK\5\6");
  ASSERT_NE(end, std::string::npos);
  struct Lie {
    const char* what;
    std::size_t field;  // offset in the end record of a 4-byte field
    std::uint32_t value;
  } lies[] = {{"a directory of 100 bytes", 12, 100},
              {"a directory that starts later", 16, 0x7FFF},
              {"a directory that starts at the first member", 16, 0}};
  for (const Lie& lie : lies) {
    std::string lying = honest;
    for (int i = 0; i < 4; ++i) {
      lying[end + lie.field + static_cast<std::size_t>(i)] =
          static_cast<char>(lie.value >> (8 * i) & 0xFF);
    }
    const Contents contents = Read(lying);
    EXPECT_EQ(contents.memberCount, 300u) << lie.what << ": " << contents.diagnostic;
    EXPECT_EQ(contents.members.front().name, "F0") << lie.what;
    // The error log is told, and of no honest ZIP.
    EXPECT_EQ(contents.suspicion,
              "its ZIP end record does not agree with where it sits: read member by member")
        << lie.what;
  }
  EXPECT_EQ(Read(honest).suspicion, "");
  EXPECT_EQ(Read(MakeTar({{"INNER.ZIP",
                           honest.substr(0, end + 12) + "\x64\0\0\0" + honest.substr(end + 16)}}))
                .suspicion,
            "");
}

TEST(ArchiveReaderTest, StopsAtTheDeadlineInAMillionMembers) {
  const std::string many = testsupport::MakeManyMemberTarGz(2'000'000);
  ASSERT_FALSE(many.empty()) << "gzip is missing";
  // Two million headers unpack from a gigabyte; no machine reads them in a quarter second.
  const Contents contents = Read(many, std::chrono::milliseconds(250));
  EXPECT_EQ(contents.ending, Ending::kTimeUp);
  EXPECT_LT(contents.memberCount, 2'000'000u);
  EXPECT_EQ(contents.members.size(),
            std::min<std::uint64_t>(contents.memberCount, archives::kMaxListedMembers));
}

// A tar.gz of `count` thousand empty members, a gzip member for each thousand headers, each gzip
// member padded with a comment in its header to end on a multiple of 512 bytes, as the pieces
// that the reader hands libarchive do.
std::string TarGzOfAlignedMembers(int count) {
  std::string headers;
  for (int i = 0; i < 1000; ++i) headers += MakeTar({{"EMPTY.TXT", ""}}, false);
  std::string member = testsupport::Gzip(headers);
  if (member.size() < 10) return "";
  member[3] = static_cast<char>(member[3] | 0x10);  // FCOMMENT
  const std::size_t comment = 512 - member.size() % 512;
  member.insert(10, std::string(comment - 1, 'x') + '\0');
  std::string archive;
  for (int i = 0; i < count; ++i) archive += member;
  return archive;
}

// A deadline that falls between two gzip members is no end of the archive, though gzip takes a
// stream that stops after a whole member as ended, and libarchive a tar that stops after a whole
// header: wherever the time runs out, the reading says so. Each reading is stopped after a few
// gzip members, and one in a few dozen right after one.
TEST(ArchiveReaderTest, ADeadlineBetweenTwoMembersEndsAsTimeUp) {
  const std::string many = TarGzOfAlignedMembers(2000);
  ASSERT_FALSE(many.empty()) << "gzip is missing";
  for (int attempt = 0; attempt < 400; ++attempt) {
    const Contents contents = Read(many, std::chrono::milliseconds(3 + attempt % 10));
    EXPECT_EQ(contents.ending, Ending::kTimeUp) << attempt << ": " << contents.memberCount;
  }
}

// Whatever an archive claims, a reading maps no more memory than its bound: a 7z's header table
// of 300000 members, and compressions that ask for a dictionary of 1 GB or a window of 128 MB,
// which 64 MB of zeros fill as far as they go. Each reading ends as out of memory; the same
// kinds within the bound are read whole.
TEST(ArchiveReaderTest, EndsWhereTheArchiveNeedsMoreMemoryThanItsBound) {
  std::vector<std::string> many;
  for (int i = 0; i < 300000; ++i) many.push_back("F" + std::to_string(i));
  const std::string zeros =
      MakeTar({{"ZEROS.BIN", std::string(64 << 20, '\0')}, {"FILE_ID.DIZ", "behind"}});
  const struct {
    const char* what;
    std::string bytes;
    Ending ending;
  } cases[] = {
      {"a 7z of 300000 members", testsupport::MakeSevenZip(many), Ending::kOutOfMemory},
      {"a tar.xz that claims a dictionary of 1 GB", testsupport::XzClaimingDictionary(zeros, 36),
       Ending::kOutOfMemory},
      // From standard input zstd writes no size of the data, which would bound the window.
      {"a tar.zst with a window of 128 MB",
       testsupport::Compress("zstd", {"-c", "-q", "-1", "--long=27"}, zeros), Ending::kOutOfMemory},
      {"a 7z of two members", testsupport::MakeSevenZip({"A.TXT", "FILE_ID.DIZ"}),
       Ending::kComplete},
      {"a tar.xz that claims a dictionary of 4 MB",
       testsupport::XzClaimingDictionary(MakeTar({{"FILE_ID.DIZ", "small"}}), 20),
       Ending::kComplete},
  };
  for (const auto& [what, bytes, ending] : cases) {
    if (bytes.empty()) LISTORA_SKIP("xz or zstd is not installed");
    const Contents contents = Read(bytes);
    EXPECT_EQ(contents.ending, ending) << what << ": " << contents.diagnostic;
    if (ending == Ending::kOutOfMemory) {
      EXPECT_EQ(contents.memberCount, 0u) << what;
    }
  }
}

// A solid 7z unpacks its members in order up to the description: 7-Zip gives it a dictionary as
// large as its data (here 20 MB), which the bound does not hold. The members are listed all the
// same, and the description says why it is missing.
TEST(ArchiveReaderTest, ListsTheMembersOfA7zWhoseDescriptionNeedsMoreMemory) {
  const std::optional<std::string> sevenZip = testsupport::FindTool("7z");
  if (!sevenZip) LISTORA_SKIP("7z (p7zip-full) is not installed");
  testsupport::TempDir dir;
  dir.Write("AAAA.BIN", std::string(20 << 20, '\0'));
  dir.Write("FILE_ID.DIZ", "Behind 20 MB");
  ASSERT_EQ(testsupport::RunProgram(*sevenZip,
                                    {"a", "-bd", "-ms=on", "-mx=1", "-m0=lzma2:d=32m", "SOLID.7Z",
                                     "AAAA.BIN", "FILE_ID.DIZ"},
                                    {}, {}, dir.path())
                .exitCode,
            0);
  const Contents contents = Read(dir.Read("SOLID.7Z"));
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  EXPECT_EQ(Names(contents), (std::vector<std::string>{"AAAA.BIN", "FILE_ID.DIZ"}));
  EXPECT_EQ(contents.description, Description::kOutOfMemory) << contents.diagnostic;
}

TEST(ArchiveReaderTest, EndsWithDamageAndKeepsWhatCameBefore) {
  // A tar.gz cut short: the gzip stream ends in the middle of the third member's data, which
  // does not compress.
  std::string noise(200000, '\0');
  std::uint32_t seed = 1;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  const std::string tarGz =
      testsupport::Gzip(MakeTar({{"ONE.TXT", "1"}, {"TWO.TXT", "2"}, {"THREE.TXT", noise}}));
  ASSERT_FALSE(tarGz.empty());
  const Contents cut = Read(tarGz.substr(0, tarGz.size() / 2));
  EXPECT_EQ(cut.ending, Ending::kDamaged);
  EXPECT_EQ(Names(cut), (std::vector<std::string>{"ONE.TXT", "TWO.TXT", "THREE.TXT"}));
  EXPECT_FALSE(cut.diagnostic.empty());

  // A tar header with a broken checksum after a sound one.
  std::string tar = MakeTar({{"GOOD.TXT", "g"}, {"BAD.TXT", "b"}, {"LATER.TXT", "l"}});
  tar[1024 + 148] ^= 1;
  const Contents broken = Read(tar);
  EXPECT_EQ(broken.ending, Ending::kDamaged);
  EXPECT_EQ(Names(broken), std::vector<std::string>{"GOOD.TXT"});

  // A ZIP that breaks off in its first header.
  EXPECT_EQ(Read(std::string("PK\x03\x04", 4)).ending, Ending::kDamaged);

  // A DIZ whose deflated data breaks off before 64 KB: its first part is kept.
  const std::string zip = MakeZip({{"FILE_ID.DIZ", "", 1 << 20}});
  const Contents diz = Read(zip.substr(0, 30 + 11 + 100));
  EXPECT_EQ(diz.description, Description::kDamaged);
  EXPECT_GT(diz.descriptionText.size(), 1000u);
  EXPECT_LT(diz.descriptionText.size(), archives::kMaxDescriptionBytes);
  EXPECT_NE(diz.ending, Ending::kComplete);
}

TEST(ArchiveReaderTest, RecognisesWhatIsNoArchive) {
  for (const std::string& bytes :
       {std::string(), std::string("Placeholder for KEEN1.ZIP of the sample BBS.\n"),
        std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(1000, 'x')}) {
    const Contents contents = Read(bytes);
    EXPECT_EQ(contents.ending, Ending::kNotAnArchive) << bytes.size();
    EXPECT_TRUE(contents.members.empty());
  }
}

TEST(ArchiveReaderTest, ListsEncryptedMembersWithoutTheirText) {
  ZipEntry diz{"FILE_ID.DIZ", std::string(40, '\x5a')};
  diz.encrypted = true;
  ZipEntry secret{"SECRET.TXT", std::string(20, '\x33')};
  secret.encrypted = true;
  const Contents contents = Read(MakeZip({diz, {"OPEN.TXT", "o"}, secret}));
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  EXPECT_EQ(Names(contents), (std::vector<std::string>{"FILE_ID.DIZ", "OPEN.TXT", "SECRET.TXT"}));
  EXPECT_TRUE(contents.members[0].encrypted);
  EXPECT_FALSE(contents.members[1].encrypted);
  EXPECT_EQ(contents.encryptedCount, 2u);
  EXPECT_EQ(contents.description, Description::kEncrypted);
  EXPECT_EQ(contents.descriptionName, "FILE_ID.DIZ");
  EXPECT_TRUE(contents.descriptionText.empty());
}

// 7-Zip can encrypt the list of names itself; nothing can be listed then.
TEST(ArchiveReaderTest, SaysWhenTheListItselfIsEncrypted) {
  const std::optional<std::string> sevenZip = testsupport::FindTool("7z");
  if (!sevenZip) LISTORA_SKIP("7z (p7zip-full) is not installed");
  testsupport::TempDir dir;
  dir.Write("FILE_ID.DIZ", "secret description");
  const testsupport::ProgramResult made = testsupport::RunProgram(
      *sevenZip, {"a", "-bd", "-pLighthouse", "-mhe=on", "LOCKED.7Z", "FILE_ID.DIZ"}, {}, {},
      dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const Contents contents = Read(dir.Read("LOCKED.7Z"));
  EXPECT_EQ(contents.ending, Ending::kEncryptedList) << contents.diagnostic;
  EXPECT_TRUE(contents.members.empty());
}

// Names are kept as their bytes, whatever they hold; only their length is bounded.
TEST(ArchiveReaderTest, KeepsHostileNamesAsBytesUpToTheirLimit) {
  const std::string markup = "<script>alert(1)</script>.TXT";
  const std::string controls = "BELL\a\x1b[2J\r\nNAME.TXT";
  const std::string climbing = "../../etc/passwd";
  const std::string endless(100000, 'x');
  const Contents contents = Read(MakeTar({{markup, "m"}, {controls, "c"}, {climbing, "p"},
                                          {endless, "e"}}));
  EXPECT_EQ(contents.ending, Ending::kComplete) << contents.diagnostic;
  const std::string cut = endless.substr(0, archives::kMaxNameBytes);
  EXPECT_EQ(Names(contents), (std::vector<std::string>{markup, controls, climbing, cut}));
}

}  // namespace

namespace {

TEST(ArchiveNamesTest, KnowsTheExtensionsOfTheFormatsItReads) {
  for (const char* name : {"PKZ204G.ZIP", "lha213.lzh", "A.LHA", "RAR.RAR", "OS2TOOLS.7Z",
                           "X.CAB", "CLIBSRC.TGZ", "A.TAR", "A.TAR.GZ", "a.tar.bz2", "A.TBZ2",
                           "DISC.ISO", "A.JAR", "a.tar.zst"}) {
    EXPECT_TRUE(archives::IsArchiveName(name)) << name;
  }
  for (const char* name : {"ARJ241A.ARJ", "PKZ204G.EXE", "README.TXT", "A.GZ", "ZIP", ".ZIP",
                           "A.ZIP.TXT", "A.BZ2", "", "A.TAR.TXT", "ZOO210.ZOO", "A.ARC"}) {
    EXPECT_FALSE(archives::IsArchiveName(name)) << name;
  }
}

}  // namespace
