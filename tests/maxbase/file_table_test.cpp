// The file table: base names, what an area's database yields, and the edges of its format.
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base_fixture.h"
#include "run_program.h"
#include "mkbbs/writer.h"

namespace {

using maxbase::FileTable;
using maxbasetest::AsString;
using maxbasetest::Bytes;
using maxbasetest::CapturedOutput;

TEST(DatabaseBaseName, ListPathOrDownloadPath) {
  const struct {
    const char* maxPath;
    const char* list;
    const char* download;
    const char* base;
  } cases[] = {
      {"C:\\MAX", "D:\\MAX\\FILES.BBS", "D:\\FILES\\GAMES", "D:\\MAX\\FILES"},
      {"C:\\MAX", "", "D:\\FILES\\GAMES", "D:\\FILES\\GAMES\\FILES"},
      {"C:\\MAX", "", "D:\\FILES\\GAMES\\", "D:\\FILES\\GAMES\\FILES"},
      {"C:\\MAX", "D:\\MAX.DIR\\LIST", "", "D:\\MAX.DIR\\LIST"},
      {"C:\\MAX", "D:\\MAX.DIR\\LIST.A.BBS", "", "D:\\MAX.DIR\\LIST.A"},
      {"C:\\MAX", "/srv/max.d/list", "", "/srv/max.d/list"},
      {"C:\\MAX", "", "File\\Uncheck", "C:\\MAX\\File\\Uncheck\\FILES"},
      {"C:\\MAX\\", "Lists\\Simtel.Bbs", "", "C:\\MAX\\Lists\\Simtel"},
      {"C:\\MAX", "", "\\FILES\\NEW", "\\FILES\\NEW\\FILES"},
      {"C:\\MAX", "", "", "\\FILES"},
      {"", "", "File\\Uncheck", "File\\Uncheck\\FILES"},
      {nullptr, "list.bbs", "", "list"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(maxbase::DatabaseBaseName(c.maxPath, c.list, c.download), c.base)
        << (c.maxPath ? c.maxPath : "(null)") << " | " << c.list << " | " << c.download;
  }
}

mkbbs::FileSpec File(const char* name, std::uint16_t flags, std::string description,
                     std::uint32_t downloads = 7) {
  mkbbs::FileSpec file;
  file.name = name;
  file.date = 0x2C8F;  // 2002-04-15
  file.time = (13 << 11) | (45 << 5) | 10;
  file.size = 123456;
  file.downloads = downloads;
  file.flags = flags;
  file.description = std::move(description);
  return file;
}

// Upload order; FILES.IDX lists them by name: ARJ, CD, GONE, PKZ, README, ZOO, ZZZ.
std::vector<mkbbs::FileSpec> SampleFiles() {
  return {File("ZOO210.EXE", 0, "Zoo archiver"),
          File("PKZ204G.EXE", 0, "PKZIP \x84\x94\x81 & <friends>", 70000),
          File("GONE.ZIP", maxbase::kFileDeleted, "deleted"),
          File("README.1ST", 0, ""),
          File("CD.ZIP", maxbase::kFileOffline, "offline on the CD"),
          File("ARJ241A.EXE", 0, std::string(3000, 'a') + "b"),
          File("zzz.txt", 0, "lower case name")};
}

void ExpectRow(const maxbase::FileEntry& row, const mkbbs::FileSpec& file) {
  EXPECT_STREQ(row.name, file.name.c_str());
  EXPECT_EQ(row.downloadCount, static_cast<std::uint16_t>(file.downloads));
  EXPECT_EQ(row.size, file.size);
  EXPECT_EQ(row.date, file.date);
  EXPECT_EQ(row.time, file.time);
  ASSERT_TRUE(row.description.has_value());
  EXPECT_EQ(*row.description, file.description.substr(0, 1024));
}

class FileTableTest : public testing::Test {
 protected:
  // Writes the three files (lower-case names, as on a real disk) in the temporary directory.
  void WriteDatabase(const mkbbs::DatabaseBytes& db) {
    maxbasetest::WriteFresh(dir_.path() + "/files.idx", db.idx);
    maxbasetest::WriteFresh(dir_.path() + "/files.dat", db.dat);
    maxbasetest::WriteFresh(dir_.path() + "/files.dmp", db.dmp);
  }
  int Read(FileTable& table) {
    return maxbase::ReadAreaFiles(names_, table, "C:\\MAX", "", dir_.path(), report_);
  }
  bool Fetch(std::uint16_t n, maxbase::FileEntry& entry) {
    return maxbase::ReadFileRecord(names_, "C:\\MAX", "", dir_.path(), n,
                                   maxbase::kFileTableCapacity, entry);
  }
  // The reader printed nothing and reported the one file it could not open, with the reason.
  void ExpectAccessFailed(const std::string& extension) {
    EXPECT_EQ(report_.Messages(),
              "\a\r\nWARNING: " + dir_.path() + "\\FILES." + extension + " access failed!\r\n");
    ASSERT_EQ(report_.notes.size(), 1u);
    EXPECT_EQ(report_.notes[0].failure.error, ENOENT);
    EXPECT_EQ(report_.notes[0].failure.localPath, dir_.path() + "\\FILES." + extension);
  }
  testsupport::TempDir dir_;
  platform::FolderNames names_;
  console::Report report_;
};

// The reader tests that depend on the record layout run for each record length that matters:
// the OS/2 record, a longer OS/2 record read by its first 64 bytes, and the UNIX record.
class FileLayoutTest : public FileTableTest, public testing::WithParamInterface<std::uint8_t> {
 protected:
  std::size_t L() const { return GetParam(); }
  const maxbase::FileRecordLayout& Layout() const { return *maxbase::FileRecordLayoutFor(L()); }
};

std::string LayoutName(const testing::TestParamInfo<std::uint8_t>& info) {
  const maxbase::FileRecordLayout* layout = maxbase::FileRecordLayoutFor(info.param);
  return (layout->build == maxbase::BaseLayout::kUnix ? "Unix" : "Os2") +
         std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Records, FileLayoutTest, testing::Values(64, 96, 68), LayoutName);

TEST_P(FileLayoutTest, ReadsWhatTheMakerWritesAndFetchesEachRecord) {
  std::vector<mkbbs::FileSpec> files = SampleFiles();
  WriteDatabase(mkbbs::BuildDatabase(files, GetParam()));
  FileTable table;
  ASSERT_EQ(Read(table), 1);
  ASSERT_EQ(table.rows.size(), 7u);
  // Rows follow FILES.IDX (by name); untaken entries stay as empty rows in their places.
  const int upload[] = {5, 4, 2, 1, 3, 0, 6};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const mkbbs::FileSpec& file = files[upload[i]];
    maxbase::FileEntry fetched;
    bool taken = file.flags == 0;
    EXPECT_EQ(Fetch(static_cast<std::uint16_t>(i), fetched), taken);
    if (!taken) {
      EXPECT_TRUE(table.rows[i].IsEmpty());
      EXPECT_FALSE(table.rows[i].description.has_value());
      EXPECT_EQ(table.rows[i].size, 0u);
      continue;
    }
    ExpectRow(table.rows[i], file);
    ExpectRow(fetched, file);
  }
  EXPECT_EQ(table.rows[3].downloadCount, 4464);  // 70000 shows its low 16 bits
  EXPECT_EQ(table.rows[0].description->size(), 1024u);
  maxbase::FileEntry beyond;
  EXPECT_FALSE(Fetch(7, beyond));

  maxbase::FreeFileDescriptions(table);
  EXPECT_EQ(table.rows.size(), 7u);
  EXPECT_STREQ(table.rows[0].name, "ARJ241A.EXE");
  for (const maxbase::FileEntry& row : table.rows) EXPECT_FALSE(row.description.has_value());
}

// One edit of a valid three-file database and what the first row (ARJ, record 5) then holds.
struct EditCase {
  const char* what;
  std::function<void(mkbbs::DatabaseBytes&, std::uint32_t descriptionAt)> edit;
  int rows;                  // rows of the table
  bool taken;                // whether row 0 holds a file
  const char* description;   // its description; nullptr: the full one, cut to 1024
};

TEST_P(FileLayoutTest, EditsOfTheBytes) {
  const std::size_t record = 5 * L();  // ARJ241A.EXE, the first row
  const std::size_t descriptionAt = record + Layout().descriptionAt;
  auto setWord = [](Bytes& bytes, std::size_t at, std::uint16_t v) {
    maxbase::PutWord(bytes.data() + at, v);
  };
  const EditCase cases[] = {
      {"unchanged", [](auto&, auto) {}, 7, true, nullptr},
      {"length 5000 reads 1024",
       [&](auto& db, auto at) { setWord(db.dmp, at, 5000); }, 7, true, nullptr},
      {"length with its top bit reads 1024",
       [&](auto& db, auto at) { setWord(db.dmp, at, 0x8002); }, 7, true, nullptr},
      {"length 0 gives the empty text", [&](auto& db, auto at) { setWord(db.dmp, at, 0); }, 7,
       true, ""},
      {"zero inside ends the text", [](auto& db, auto at) { db.dmp[at + 2 + 3] = 0; }, 7, true,
       "aaa"},
      {"text beyond the end gives the empty text",
       [&](auto& db, auto at) { db.dmp.resize(at + 2 + 100); }, 7, true, ""},
      {"description offset beyond the end",
       [&](auto& db, auto) { maxbase::PutLong(db.dat.data() + descriptionAt, 0x7FFFFFFF); }, 7,
       true, ""},
      {"description offset with its top bit",
       [&](auto& db, auto) { maxbase::PutLong(db.dat.data() + descriptionAt, 0x80000000); }, 7,
       false, nullptr},
      {"record not in use", [&](auto& db, auto) { setWord(db.dat, record + 14, 0); }, 7, false,
       nullptr},
      {"record number beyond FILES.DAT",
       [&](auto& db, auto) { setWord(db.idx, 14, 7); }, 7, false, nullptr},
      {"record cut short", [&](auto& db, auto) { db.dat.resize(record + Layout().size - 1); }, 7,
       false, nullptr},
      {"record length 0 in record 0", [](auto& db, auto) { db.dat[13] = 0; }, 0, false, nullptr},
      {"record length 63 in record 0", [](auto& db, auto) { db.dat[13] = 63; }, 0, false,
       nullptr},
      {"FILES.DAT shorter than a record", [](auto& db, auto) { db.dat.resize(63); }, 0, false,
       nullptr},
      {"partial FILES.IDX entry ignored", [](auto& db, auto) { db.idx.resize(16 * 2 + 15); }, 2,
       true, nullptr},
      {"record without a name", [&](auto& db, auto) { db.dat[record] = 0; }, 7, false, nullptr},
      {"name of 13 bytes without zero",
       [&](auto& db, auto) { db.dat[record + 11] = 'X', db.dat[record + 12] = 'Y'; }, 7, true,
       nullptr},
  };
  std::vector<mkbbs::FileSpec> files = SampleFiles();
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    mkbbs::DatabaseBytes db = mkbbs::BuildDatabase(files, GetParam());
    c.edit(db, maxbase::GetLong(db.dat.data() + descriptionAt));
    WriteDatabase(db);
    FileTable table;
    ASSERT_EQ(Read(table), 1);
    ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(c.rows));
    if (c.rows == 0) continue;
    maxbase::FileEntry fetched;
    ASSERT_EQ(Fetch(0, fetched), c.taken);
    EXPECT_EQ(!table.rows[0].IsEmpty(), c.taken);
    if (!c.taken) continue;
    EXPECT_EQ(std::string(table.rows[0].name).substr(0, 11), "ARJ241A.EXE");
    std::string expected = c.description ? c.description : files[5].description.substr(0, 1024);
    EXPECT_EQ(table.rows[0].description, expected);
    EXPECT_EQ(fetched.description, expected);
    EXPECT_STREQ(fetched.name, table.rows[0].name);
  }
}

// A FILES.DMP too large to be read whole is read in blocks around each description, here with
// one description far behind all the others.
TEST_P(FileLayoutTest, LargeDumpReadInBlocks) {
  std::vector<mkbbs::FileSpec> files = SampleFiles();
  mkbbs::DatabaseBytes db = mkbbs::BuildDatabase(files, GetParam());
  unsigned char* arj = db.dat.data() + 5 * L();
  const std::uint32_t at = maxbase::GetLong(arj + Layout().descriptionAt);
  const std::uint32_t far = 9u << 20;
  Bytes description(db.dmp.begin() + at, db.dmp.begin() + at + 2 + 3002);
  db.dmp.resize(far);
  db.dmp.insert(db.dmp.end(), description.begin(), description.end());
  maxbase::PutLong(arj + Layout().descriptionAt, far);
  WriteDatabase(db);

  FileTable table;
  ASSERT_EQ(Read(table), 1);
  ASSERT_EQ(table.rows.size(), 7u);
  const int upload[] = {5, 4, 2, 1, 3, 0, 6};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    if (files[upload[i]].flags == 0) ExpectRow(table.rows[i], files[upload[i]]);
  }
}

// One record laid out by hand at the offsets each build uses, so that a wrong offset shared by
// the reader and the maker cannot pass unseen: the reader takes the fields from there, and the
// maker puts them there.
TEST_F(FileTableTest, RecordFieldsAtEachBuildsOffsets) {
  const struct {
    std::uint8_t length;
    std::size_t downloadsAt, dateAt, timeAt, sizeAt, descriptionAt;
  } builds[] = {{64, 22, 26, 28, 34, 42}, {100, 22, 26, 28, 34, 42}, {68, 24, 28, 30, 36, 44}};
  const mkbbs::FileSpec file = File("HAND.ZIP", 0, "by hand", 0x12345);
  for (const auto& b : builds) {
    SCOPED_TRACE(static_cast<int>(b.length));
    Bytes dat(b.length, 0);
    std::copy(file.name.begin(), file.name.end(), dat.begin());
    dat[13] = b.length;
    maxbase::PutWord(&dat[14], maxbase::kFileInUse);
    maxbase::PutLong(&dat[b.downloadsAt], file.downloads);
    maxbase::PutWord(&dat[b.dateAt], file.date);
    maxbase::PutWord(&dat[b.timeAt], file.time);
    maxbase::PutLong(&dat[b.sizeAt], file.size);
    maxbase::PutLong(&dat[b.descriptionAt], maxbase::kDumpLeadSize);
    mkbbs::DatabaseBytes made = mkbbs::BuildDatabase({file}, b.length);
    for (std::size_t at : {b.downloadsAt, b.sizeAt, b.descriptionAt}) {
      EXPECT_EQ(maxbase::GetLong(&made.dat[at]), maxbase::GetLong(&dat[at])) << at;
    }
    for (std::size_t at : {b.dateAt, b.timeAt}) {
      EXPECT_EQ(maxbase::GetWord(&made.dat[at]), maxbase::GetWord(&dat[at])) << at;
    }

    made.dat = dat;
    WriteDatabase(made);
    FileTable table;
    ASSERT_EQ(Read(table), 1);
    ASSERT_EQ(table.rows.size(), 1u);
    ExpectRow(table.rows[0], file);
  }
}

// Counting an area's files needs the rows but not the descriptions: FILES.DMP is opened (its
// absence is the same failure) but not read, so an emptied one changes nothing.
TEST_P(FileLayoutTest, SizesOnlyGiveTheSameRowsWithoutReadingDescriptions) {
  WriteDatabase(mkbbs::BuildDatabase(SampleFiles(), GetParam()));
  FileTable full;
  ASSERT_EQ(Read(full), 1);
  maxbasetest::WriteFresh(dir_.path() + "/files.dmp", {});
  FileTable sizes;
  ASSERT_EQ(maxbase::ReadAreaFileSizes(names_, sizes, "C:\\MAX", "", dir_.path(), report_), 1);
  ASSERT_EQ(sizes.rows.size(), full.rows.size());
  for (std::size_t i = 0; i < full.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(sizes.rows[i].name, full.rows[i].name);
    EXPECT_EQ(sizes.rows[i].size, full.rows[i].size);
    EXPECT_EQ(sizes.rows[i].date, full.rows[i].date);
    EXPECT_FALSE(sizes.rows[i].description.has_value());
  }
  std::filesystem::remove(dir_.path() + "/files.dmp");
  report_ = {};
  int result = -1;
  const std::string printed = CapturedOutput([&] {
    result = maxbase::ReadAreaFileSizes(names_, sizes, "C:\\MAX", "", dir_.path(), report_);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(printed, "");
  ExpectAccessFailed("DMP");
}

// One AreaRecords serves many fetches of an area in any order, as a page of search results asks
// for them: each agrees with the whole-area read, while the blocks it holds of the files move
// back and forth (files and descriptions larger than a block), past numbers it cannot give.
TEST_F(FileTableTest, AreaRecordsAgreeWithTheWholeAreaInAnyOrder) {
  std::vector<mkbbs::FileSpec> files;
  for (int i = 0; i < 600; ++i) {
    const std::uint16_t flags = i % 7 == 3 ? maxbase::kFileDeleted : 0;
    files.push_back(File(("F" + std::to_string(10000 + i)).c_str(), flags,
                         std::string(i % 5 * 250, 'a' + i % 26) + std::to_string(i)));
  }
  WriteDatabase(mkbbs::BuildDatabase(files, 64));
  FileTable table;
  ASSERT_EQ(Read(table), 1);
  ASSERT_EQ(table.rows.size(), files.size());
  const std::uint32_t capacity = 550;
  maxbase::AreaRecords records("C:\\MAX", "", dir_.path(), capacity);
  for (std::uint16_t n : {0, 1, 599, 549, 550, 3, 2, 2, 300, 10, 17, 1000, 548, 0}) {
    maxbase::FileEntry entry;
    const bool held = n < capacity && n < table.rows.size() && !table.rows[n].IsEmpty();
    ASSERT_EQ(records.Fetch(names_, n, entry), held) << "file " << n;
    if (!held) continue;
    const maxbase::FileEntry& row = table.rows[n];
    EXPECT_STREQ(entry.name, row.name) << n;
    EXPECT_EQ(entry.size, row.size) << n;
    EXPECT_EQ(entry.date, row.date) << n;
    EXPECT_EQ(entry.description, row.description) << n;
  }
}

// Record numbers kept from FILES.IDX give the records FILES.IDX names, up to the capacity and
// the end of FILES.IDX: once kept, FILES.IDX is read no more (its numbers zeroed in place, the
// fetches agree still). They are kept once, and only within the bytes allowed.
TEST_F(FileTableTest, KeptRecordNumbersStandForFilesIdx) {
  std::vector<mkbbs::FileSpec> files;
  for (int i = 0; i < 600; ++i) {
    const std::uint16_t flags = i % 7 == 3 ? maxbase::kFileDeleted : 0;
    files.push_back(File(("F" + std::to_string(10000 + i)).c_str(), flags, std::to_string(i)));
  }
  const mkbbs::DatabaseBytes db = mkbbs::BuildDatabase(files, 64);
  WriteDatabase(db);
  FileTable table;
  ASSERT_EQ(Read(table), 1);
  for (const std::uint32_t capacity : {550u, 2000u}) {
    SCOPED_TRACE(capacity);
    maxbasetest::WriteFresh(dir_.path() + "/files.idx", db.idx);
    const std::size_t bytes = std::min<std::size_t>(capacity, files.size()) * 2;
    maxbase::AreaRecords refused("C:\\MAX", "", dir_.path(), capacity);
    EXPECT_FALSE(refused.KeepRecordNumbers(names_, bytes - 1));
    EXPECT_EQ(refused.RecordNumberBytes(), 0u);
    maxbase::AreaRecords records("C:\\MAX", "", dir_.path(), capacity);
    ASSERT_TRUE(records.KeepRecordNumbers(names_, bytes));
    EXPECT_EQ(records.RecordNumberBytes(), bytes);
    EXPECT_FALSE(records.KeepRecordNumbers(names_, bytes));
    std::fstream(dir_.path() + "/files.idx", std::ios::in | std::ios::out | std::ios::binary)
        .write(std::string(db.idx.size(), '\0').data(),
               static_cast<std::streamsize>(db.idx.size()));
    for (std::uint16_t n : {0, 1, 599, 549, 550, 3, 2, 300, 10, 600, 1000, 548}) {
      maxbase::FileEntry entry;
      const bool held = n < capacity && n < table.rows.size() && !table.rows[n].IsEmpty();
      ASSERT_EQ(records.Fetch(names_, n, entry), held) << "file " << n;
      if (!held) continue;
      EXPECT_STREQ(entry.name, table.rows[n].name) << n;
      EXPECT_EQ(entry.description, table.rows[n].description) << n;
    }
  }
}

// An area whose files are missing gives no record, however often it is asked.
TEST_F(FileTableTest, AreaRecordsOfAMissingAreaGiveNothing) {
  maxbase::AreaRecords records("C:\\MAX", "", dir_.path() + "/gone", maxbase::kFileTableCapacity);
  maxbase::FileEntry entry;
  EXPECT_FALSE(records.Fetch(names_, 0, entry));
  EXPECT_FALSE(records.Fetch(names_, 0, entry));
}

// The table holds 2000 rows unless given a larger capacity; the entries beyond it are counted
// for the caller's diagnostic, and the single fetch refuses the file numbers the table would not
// hold, so that search hits and listings agree.
TEST_F(FileTableTest, RowsUpToTheCapacityAndTheRestCounted) {
  std::vector<mkbbs::FileSpec> files;
  for (int i = 0; i < 2500; ++i) {
    files.push_back(File(("F" + std::to_string(10000 + i)).c_str(), 0, "x"));
  }
  WriteDatabase(mkbbs::BuildDatabase(files, 64));
  const struct {
    std::uint16_t capacity;
    std::size_t rows;
    std::uint32_t leftOut;
  } cases[] = {{maxbase::kFileTableCapacity, 2000, 500},
               {2400, 2400, 100},
               {2500, 2500, 0},
               {maxbase::kLargestFileTable, 2500, 0}};
  FileTable table;
  for (const auto& c : cases) {
    table.capacity = c.capacity;
    ASSERT_EQ(Read(table), 1) << c.capacity;
    ASSERT_EQ(table.rows.size(), c.rows) << c.capacity;
    EXPECT_EQ(table.leftOut, c.leftOut) << c.capacity;
    EXPECT_STREQ(table.rows[c.rows - 1].name, ("F" + std::to_string(10000 + c.rows - 1)).c_str());
    EXPECT_LE(table.rows.capacity(), std::size_t{2500}) << "rows for the entries there are";
    for (std::uint16_t n : {1999, 2000, 2399, 2400, 2499, 2500}) {
      maxbase::FileEntry entry;
      const bool held = n < c.rows;
      ASSERT_EQ(maxbase::ReadFileRecord(names_, "C:\\MAX", "", dir_.path(), n, c.capacity, entry),
                held)
          << c.capacity << " file " << n;
      if (held) {
        EXPECT_STREQ(entry.name, ("F" + std::to_string(10000 + n)).c_str());
      }
    }
  }
  // The count belongs to the area read last.
  WriteDatabase(mkbbs::BuildDatabase(SampleFiles(), 64));
  table.capacity = maxbase::kFileTableCapacity;
  ASSERT_EQ(Read(table), 1);
  EXPECT_EQ(table.leftOut, 0u);
}

TEST_F(FileTableTest, MissingFilesAndEmptyDatabases) {
  mkbbs::DatabaseBytes db = mkbbs::BuildDatabase(SampleFiles(), 64);
  FileTable table;
  const struct {
    const char* onDisk;
    const char* reported;
  } missingFiles[] = {{"files.idx", "IDX"}, {"files.dat", "DAT"}, {"files.dmp", "DMP"}};
  for (const auto& [onDisk, missing] : missingFiles) {
    WriteDatabase(db);
    std::filesystem::remove(dir_.path() + "/" + onDisk);
    report_ = {};
    int result = -1;
    EXPECT_EQ(CapturedOutput([&] { result = Read(table); }), "");
    EXPECT_EQ(result, 0);
    ExpectAccessFailed(missing);
    maxbase::FileEntry entry;
    EXPECT_EQ(CapturedOutput([&] { EXPECT_FALSE(Fetch(0, entry)); }), "");
  }
  // An empty area after a full one has no rows, never the rows of the area before.
  WriteDatabase(db);
  ASSERT_EQ(Read(table), 1);
  ASSERT_FALSE(table.rows.empty());
  WriteDatabase(mkbbs::BuildDatabase({}, 64));
  ASSERT_EQ(Read(table), 1);
  EXPECT_TRUE(table.rows.empty());
}

// One table reads area after area, and the storage of one area's descriptions is reused for the
// next: each row holds exactly its own description, however long the one before it was, and a
// read without descriptions leaves every row without one.
TEST_F(FileTableTest, AreasReadOneAfterAnotherHoldOnlyTheirOwnDescriptions) {
  const std::vector<mkbbs::FileSpec> longer = {File("A.ZIP", 0, std::string(900, 'a')),
                                               File("B.ZIP", 0, std::string(300, 'b'))};
  const std::vector<mkbbs::FileSpec> shorter = {File("A.ZIP", 0, "x"), File("B.ZIP", 0, ""),
                                                File("C.ZIP", 0, std::string(40, 'c'))};
  FileTable table;
  for (const auto* files : {&longer, &shorter, &longer}) {
    WriteDatabase(mkbbs::BuildDatabase(*files, 64));
    ASSERT_EQ(maxbase::ReadAreaFileSizes(names_, table, "C:\\MAX", "", dir_.path(), report_), 1);
    for (const maxbase::FileEntry& row : table.rows) EXPECT_FALSE(row.description.has_value());
    ASSERT_EQ(Read(table), 1);
    ASSERT_EQ(table.rows.size(), files->size());
    for (std::size_t i = 0; i < files->size(); ++i) ExpectRow(table.rows[i], (*files)[i]);
    maxbase::FreeFileDescriptions(table);
    for (const maxbase::FileEntry& row : table.rows) EXPECT_FALSE(row.description.has_value());
  }
}

// Relative paths are taken inside MAXPATH, drive letters go through LISTORA_DRIVES, letter case
// on disk does not matter, and a "." in a directory name does not start the extension.
TEST_F(FileTableTest, LocalPathsOfARealBbs) {
  ASSERT_EQ(setenv("LISTORA_DRIVES", ("C=" + dir_.path() + "/c").c_str(), 1), 0);
  mkbbs::Bbs bbs;
  bbs.maxPath = "C:\\MAX";
  mkbbs::AreaSpec relative, listed;
  relative.downloadPath = "File\\Uncheck";
  relative.files = {File("NEW.ZIP", 0, "new")};
  listed.downloadPath = "C:\\MAX\\FILE\\X";
  listed.listPath = "C:\\MAX.DIR\\LIST";
  listed.files = {File("LISTED.ZIP", 0, "listed")};
  ASSERT_EQ(mkbbs::WriteAreaDatabase(bbs, relative, dir_.path()), 0);
  ASSERT_EQ(mkbbs::WriteAreaDatabase(bbs, listed, dir_.path()), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/c/max/file/uncheck/files.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/c/max.dir/LIST.dmp"));

  FileTable table;
  ASSERT_EQ(maxbase::ReadAreaFiles(names_, table, "C:\\MAX", relative.listPath,
                                   relative.downloadPath, report_),
            1);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_STREQ(table.rows[0].name, "NEW.ZIP");
  ASSERT_EQ(maxbase::ReadAreaFiles(names_, table, "C:\\MAX", listed.listPath, listed.downloadPath,
                                   report_),
            1);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_STREQ(table.rows[0].name, "LISTED.ZIP");
  unsetenv("LISTORA_DRIVES");
}

}  // namespace
