// Damaged file bases: every truncation and thousands of seeded byte mutations of small valid
// bases, in the layouts of both Maximus builds, go through both readers. Nothing may crash or read
// outside its buffers (the test build runs under ASan and UBSan), and each result is the
// documented one.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "base_fixture.h"
#include "run_program.h"
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "mkbbs/writer.h"

namespace {

using maxbasetest::Bytes;

// The standard fixes the output of mt19937, so this seed gives the same damage on every run, and
// the mutation number in a message is enough to find a failing case again.
constexpr std::uint32_t kSeed = 20261216;
constexpr int kMutations = 2000;  // per reader

bool SameArea(const maxbase::AreaEntry& a, const maxbase::AreaEntry& b) {
  return a.name == b.name && a.downloadPath == b.downloadPath && a.listPath == b.listPath &&
         a.description == b.description && a.level == b.level && a.division == b.division;
}

// The name is a C string and is compared by content. Descriptions are optional, and two absent
// ones count as equal.
bool SameRow(const maxbase::FileEntry& a, const maxbase::FileEntry& b) {
  return std::string(a.name) == b.name && a.downloadCount == b.downloadCount && a.size == b.size &&
         a.date == b.date && a.time == b.time && a.description == b.description;
}

// Makes an entry whose texts all contain its name, so that a mix-up between two entries shows in
// the comparison. Division entries get no list path.
mkbbs::AreaSpec Area(const char* name, mkbbs::EntryKind kind = mkbbs::EntryKind::kArea) {
  mkbbs::AreaSpec area;
  area.kind = kind;
  area.name = name;
  area.downloadPath = std::string("C:\\FILES\\") + name;
  area.listPath = kind == mkbbs::EntryKind::kArea ? "C:\\LISTS\\X.BBS" : "";
  area.description = std::string("Files about ") + name;
  area.access = "Worthy";
  return area;
}

// Flips one to four random bytes to random values.
void Mutate(Bytes& bytes, std::mt19937& random) {
  // An empty file has no byte to change, and the modulo below would divide by zero.
  if (bytes.empty()) return;
  int flips = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < flips; ++i) {
    // A position can be drawn twice, or a byte can get its old value again, so a mutated copy may
    // differ in fewer bytes or in none.
    bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
  }
}

class RobustnessTest : public testing::Test {
 protected:
  testsupport::TempDir dir_;
  platform::FolderNames names_;
  console::Report report_;
};

class AreaFileRobustnessTest : public RobustnessTest,
                               public testing::WithParamInterface<maxbase::BaseLayout> {};

INSTANTIATE_TEST_SUITE_P(Builds, AreaFileRobustnessTest,
                         testing::Values(maxbase::BaseLayout::kOs2, maxbase::BaseLayout::kUnix),
                         [](const testing::TestParamInfo<maxbase::BaseLayout>& info) {
                           return info.param == maxbase::BaseLayout::kUnix ? "Unix" : "Os2";
                         });

TEST_P(AreaFileRobustnessTest, AreaFile) {
  const Bytes valid = mkbbs::BuildAreaFile(
      {Area("div", mkbbs::EntryKind::kDivisionBegin), Area("div.one"), Area("div.two"),
       Area("", mkbbs::EntryKind::kDivisionEnd), Area("three")},
      GetParam());
  // A refused file leaves the table empty and reports why; nothing else does.
  auto read = [&](const Bytes& bytes, maxbase::AreaTable& table) {
    maxbasetest::WriteFresh(dir_.path() + "/FAREA.DAT", bytes);
    report_ = {};
    int result = maxbase::ReadAreaTable(names_, table, dir_.path().c_str(), nullptr, true, "Extra",
                                        false, report_);
    EXPECT_EQ(report_.notes.empty(), result == 0) << report_.notes.front().text;
    if (result != 0) {
      EXPECT_TRUE(table.entries.empty());
    }
    return result;
  };
  maxbase::AreaTable full;
  ASSERT_EQ(read(valid, full), 0);
  ASSERT_EQ(full.entries.size(), 5u);
  ASSERT_EQ(full.layout, GetParam());

  // A cut file yields the areas that lie wholly before the cut.
  for (std::size_t size = 0; size <= valid.size(); ++size) {
    maxbase::AreaTable table;
    ASSERT_EQ(read(Bytes(valid.begin(), valid.begin() + size), table), 0) << size;
    ASSERT_LE(table.entries.size(), full.entries.size()) << size;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      EXPECT_TRUE(SameArea(table.entries[i], full.entries[i])) << size << " entry " << i;
    }
  }

  std::mt19937 random(kSeed);
  for (int i = 0; i < kMutations; ++i) {
    Bytes bytes = valid;
    Mutate(bytes, random);
    maxbase::AreaTable table;
    const int result = read(bytes, table);
    ASSERT_TRUE(result == 0 || result == -1) << "seed " << kSeed << " mutation " << i;
    for (const maxbase::AreaEntry& entry : table.entries) {
      ASSERT_LE(entry.name.size() + entry.downloadPath.size() + entry.description.size(),
                3 * maxbase::kAreaHeapLimit);
    }
  }
}

// Run with an OS/2 record longer than 64 bytes and with the UNIX record.
class FileBaseRobustnessTest : public RobustnessTest,
                               public testing::WithParamInterface<std::uint8_t> {
 protected:
  void SetUp() override {
    std::vector<mkbbs::FileSpec> files;
    // Eight files that differ in every field, with names running backwards from FILE7 to FILE0.
    // Number 5, FILE2.ZIP, is offline, so the undamaged base already has an empty row.
    for (int i = 0; i < 8; ++i) {
      mkbbs::FileSpec file;
      file.name = "FILE" + std::to_string(7 - i) + ".ZIP";
      file.size = 1000u * i;
      file.downloads = 3u * i;
      // Adds 0 to 7 to the day bits of 2002-04-15, giving 15 to 22 April, all valid dates.
      file.date = static_cast<std::uint16_t>(0x2C8F + i);
      file.flags = i == 5 ? maxbase::kFileOffline : 0;
      // Lengths run from 3 to 283 characters in steps of 40, so cuts in the description file fall
      // at many different points of a text.
      file.description = std::string(static_cast<std::size_t>(i) * 40, 'd') + "end";
      files.push_back(file);
    }
    // The parameter is the record length, 70 or 68 bytes.
    valid_ = mkbbs::BuildDatabase(files, GetParam());
    ASSERT_EQ(Read(valid_, full_), 1);
    ASSERT_EQ(full_.rows.size(), 8u);
  }

  int Read(const mkbbs::DatabaseBytes& db, maxbase::FileTable& table) {
    maxbasetest::WriteFresh(dir_.path() + "/FILES.idx", db.idx);
    maxbasetest::WriteFresh(dir_.path() + "/FILES.dat", db.dat);
    maxbasetest::WriteFresh(dir_.path() + "/FILES.dmp", db.dmp);
    return maxbase::ReadAreaFiles(names_, table, nullptr, "", dir_.path(), report_);
  }

  // Every row is either empty or the row of the undamaged base (with an empty description, when
  // allowed).
  void ExpectRowsFromValid(const maxbase::FileTable& table, bool descriptionMayBeEmpty,
                           const std::string& trace) {
    for (std::size_t n = 0; n < table.rows.size(); ++n) {
      const maxbase::FileEntry& row = table.rows[n];
      if (row.IsEmpty()) continue;
      // Compares with the row of the same number, so the damaged table must not have more rows
      // than the full one.
      maxbase::FileEntry expected = full_.rows[n];
      // Only the description is relaxed; name, size, date, time and count must still match.
      if (descriptionMayBeEmpty && row.description == "") expected.description = "";
      EXPECT_TRUE(SameRow(row, expected)) << trace << " row " << n;
    }
  }

  // The single fetch of each file number agrees with the row the whole-area reader made.
  void ExpectFetchAgrees(const maxbase::FileTable& table, const std::string& trace) {
    for (std::size_t n = 0; n <= table.rows.size(); ++n) {
      maxbase::FileEntry fetched;
      bool found = maxbase::ReadFileRecord(names_, nullptr, "", dir_.path(),
                                           static_cast<std::uint16_t>(n), table.capacity, fetched);
      bool taken = n < table.rows.size() && !table.rows[n].IsEmpty();
      ASSERT_EQ(found, taken) << trace << " file " << n;
      if (taken) {
        EXPECT_TRUE(SameRow(fetched, table.rows[n])) << trace << " file " << n;
      }
    }
  }

  // The undamaged bytes. Tests copy them and damage the copy.
  mkbbs::DatabaseBytes valid_;
  // The rows read from valid_ before any damage, against which later reads are compared.
  maxbase::FileTable full_;
};

INSTANTIATE_TEST_SUITE_P(Records, FileBaseRobustnessTest, testing::Values(70, 68),
                         [](const testing::TestParamInfo<std::uint8_t>& info) {
                           // Gives the names Os270 and Unix68, the build followed by the record
                           // length.
                           return (info.param == 68 ? "Unix" : "Os2") + std::to_string(info.param);
                         });

TEST_P(FileBaseRobustnessTest, Truncations) {
  for (std::size_t size = 0; size <= valid_.idx.size(); ++size) {
    mkbbs::DatabaseBytes db = valid_;
    db.idx.resize(size);
    maxbase::FileTable table;
    ASSERT_EQ(Read(db, table), 1);
    // The number of rows follows from the index alone, and an entry cut in the middle is dropped
    // by the integer division.
    ASSERT_EQ(table.rows.size(), size / maxbase::kIndexEntrySize) << "idx " << size;
    ExpectRowsFromValid(table, false, "idx " + std::to_string(size));
  }
  for (std::size_t size = 0; size <= valid_.dat.size(); ++size) {
    mkbbs::DatabaseBytes db = valid_;
    db.dat.resize(size);
    maxbase::FileTable table;
    ASSERT_EQ(Read(db, table), 1);
    // Below 64 bytes there are no rows at all. From 64 on the index still gives eight, and each of
    // them must be empty or unchanged.
    ASSERT_EQ(table.rows.size(), size < 64 ? 0u : 8u) << "dat " << size;
    ExpectRowsFromValid(table, false, "dat " + std::to_string(size));
    ExpectFetchAgrees(table, "dat " + std::to_string(size));
  }
  for (std::size_t size = 0; size <= valid_.dmp.size(); ++size) {
    mkbbs::DatabaseBytes db = valid_;
    db.dmp.resize(size);
    maxbase::FileTable table;
    ASSERT_EQ(Read(db, table), 1);
    ASSERT_EQ(table.rows.size(), 8u);
    // The row check further down skips empty rows, so the names are compared here as well: losing
    // descriptions must not cost a file its row.
    for (std::size_t n = 0; n < 8; ++n) {
      EXPECT_STREQ(table.rows[n].name, full_.rows[n].name) << "dmp " << size;
    }
    ExpectRowsFromValid(table, true, "dmp " + std::to_string(size));
  }
}

TEST_P(FileBaseRobustnessTest, RandomMutations) {
  std::mt19937 random(kSeed);
  for (int i = 0; i < kMutations; ++i) {
    mkbbs::DatabaseBytes db = valid_;
    // The pointers refer to this pass's copy, so the array has to be made anew inside the loop.
    Bytes* target[] = {&db.idx, &db.dat, &db.dmp};
    Mutate(*target[random() % 3], random);
    maxbase::FileTable table;
    ASSERT_EQ(Read(db, table), 1);
    const std::string trace = "seed " + std::to_string(kSeed) + " mutation " + std::to_string(i);
    // Mutations change bytes but not file lengths, so there can be no more rows than the index had
    // entries.
    ASSERT_LE(table.rows.size(), 8u) << trace;
    for (const maxbase::FileEntry& row : table.rows) {
      // Eight characters, a dot and three more make 12, even when the bytes in the record are
      // damaged.
      ASSERT_LE(std::strlen(row.name), 12u) << trace;
      if (row.description) {
        ASSERT_LE(row.description->size(), 1024u) << trace;
      }
    }
    // The rows are not compared with the undamaged ones, since a changed byte may rightly give
    // another size or date. What must hold is that both readers agree on the same damaged bytes.
    ExpectFetchAgrees(table, trace);
  }
}

}  // namespace
