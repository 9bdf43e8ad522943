// The areas a resident search keeps open: each change to an area's folder, however it is made,
// makes the next request read that area afresh, while the other areas stay open; the number kept
// is bounded, the least recently used going first.
#include "platform/platform.h"
#include "shared/console/report.h"
#include "shared/maxbase/kept_areas.h"
#include "shared/maxbase/layout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "base_fixture.h"
#include "run_program.h"
#include "mkbbs/writer.h"

namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// Where the text "Old" lies in the folder's FILES.DMP.
std::streamoff DescriptionAt(const std::string& folder) {
  std::ifstream dmp(folder + "/files.dmp", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(dmp)), std::istreambuf_iterator<char>());
  return static_cast<std::streamoff>(bytes.find("Old"));
}

class KeptAreasTest : public ::testing::Test {
 protected:
  std::string Folder(int area) const { return dir_.path() + "/a" + std::to_string(area); }

  // Area `area` holds one file described by `description`.
  void WriteArea(int area, const std::string& description) {
    fs::create_directories(Folder(area));
    mkbbs::FileSpec file;
    file.name = "ONE.ZIP";
    file.description = description;
    const mkbbs::DatabaseBytes db = mkbbs::BuildDatabase({file}, 64);
    maxbasetest::WriteFresh(Folder(area) + "/files.idx", db.idx);
    maxbasetest::WriteFresh(Folder(area) + "/files.dat", db.dat);
    maxbasetest::WriteFresh(Folder(area) + "/files.dmp", db.dmp);
  }

  maxbase::AreaRecords& Records(maxbase::KeptAreas& kept, int area) {
    return kept.Records(names_, static_cast<std::uint16_t>(area), "C:\\MAX", "", Folder(area),
                        maxbase::kFileTableCapacity);
  }

  // The description of the area's file as `kept` gives it to a result page; "none" when it gives
  // no record.
  std::string Description(maxbase::KeptAreas& kept, int area) {
    maxbase::FileEntry entry;
    if (!Records(kept, area).FetchRemembered(names_, 0, entry)) return "none";
    return entry.description.value_or("absent");
  }

  testsupport::TempDir dir_;
  platform::FolderNames names_;
  console::Report report_;
};

TEST_F(KeptAreasTest, EveryWayOfChangingAnAreaIsSeenByTheNextRequest) {
  const struct {
    const char* how;
    std::function<void(const std::string& folder)> change;
    const char* seen;
  } cases[] = {
      {"rewritten in place",
       [](const std::string& folder) {
         std::fstream dmp(folder + "/files.dmp", std::ios::in | std::ios::out | std::ios::binary);
         dmp.seekp(DescriptionAt(folder));
         dmp.write("New", 3);
       },
       "New"},
      {"renamed over",
       [](const std::string& folder) {
         fs::copy_file(folder + "/files.dmp", folder + "/files.tmp");
         {
           std::fstream tmp(folder + "/files.tmp", std::ios::in | std::ios::out | std::ios::binary);
           tmp.seekp(DescriptionAt(folder));
           tmp.write("Rew", 3);
         }
         fs::rename(folder + "/files.tmp", folder + "/files.dmp");
       },
       "Rew"},
      {"removed", [](const std::string& folder) { fs::remove(folder + "/files.dat"); }, "none"},
      {"folder renamed away",
       [](const std::string& folder) { fs::rename(folder, folder + ".old"); }, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove_all(dir_.path());
    WriteArea(0, "Old");
    WriteArea(1, "Other");
    maxbase::KeptAreas kept(8, true);
    ASSERT_EQ(Description(kept, 0), "Old");
    const maxbase::AreaRecords* other = &Records(kept, 1);
    kept.ForgetChanged();
    EXPECT_EQ(Description(kept, 0), "Old");  // nothing changed: still right

    c.change(Folder(0));
    kept.ForgetChanged();
    EXPECT_EQ(Description(kept, 0), c.seen);
    EXPECT_EQ(&Records(kept, 1), other) << "an unchanged area is kept open";
  }
}

// Areas 0 and 1 have their databases in one folder (list paths side by side): when area 0 makes
// way for area 2, the folder stays watched for area 1.
TEST_F(KeptAreasTest, AFolderSharedByAreasStaysWatchedWhileOneOfThemIsKept) {
  WriteArea(0, "Old");
  WriteArea(2, "Area2");
  for (const char* ext : {".idx", ".dat", ".dmp"}) {
    fs::copy_file(Folder(0) + "/files" + ext, Folder(0) + "/other" + ext);
  }
  maxbase::KeptAreas kept(2, true);
  auto listed = [&](int area) -> maxbase::AreaRecords& {
    return kept.Records(names_, static_cast<std::uint16_t>(area), "C:\\MAX",
                        Folder(0) + (area == 0 ? "/files.bbs" : "/other.bbs"), "",
                        maxbase::kFileTableCapacity);
  };
  maxbase::FileEntry entry;
  ASSERT_TRUE(listed(0).Fetch(names_, 0, entry));
  ASSERT_TRUE(listed(1).Fetch(names_, 0, entry));
  ASSERT_EQ(Description(kept, 2), "Area2");  // area 0 makes way

  std::fstream dmp(Folder(0) + "/other.dmp", std::ios::in | std::ios::out | std::ios::binary);
  dmp.seekp(DescriptionAt(Folder(0)));
  dmp.write("New", 3);
  dmp.close();
  kept.ForgetChanged();
  ASSERT_TRUE(listed(1).Fetch(names_, 0, entry));
  EXPECT_EQ(entry.description, "New") << "the shared folder's watch went with area 0";
}

TEST_F(KeptAreasTest, TheLeastRecentlyUsedAreaMakesWay) {
  for (int area = 0; area < 3; ++area) WriteArea(area, "Area" + std::to_string(area));
  maxbase::KeptAreas kept(2, true);
  const maxbase::AreaRecords* first = &Records(kept, 0);
  Records(kept, 1);
  EXPECT_EQ(&Records(kept, 0), first);
  const maxbase::AreaRecords* third = &Records(kept, 2);  // area 1 makes way
  EXPECT_EQ(&Records(kept, 0), first);
  EXPECT_EQ(&Records(kept, 2), third);
  EXPECT_EQ(Description(kept, 1), "Area1");
  EXPECT_EQ(Description(kept, 0), "Area0");
}

// A process that answers one request watches nothing: an area is open while a page is written.
TEST_F(KeptAreasTest, UnwatchedAreasLastOnePage) {
  WriteArea(0, "Old");
  maxbase::KeptAreas kept(1, false);
  const int before = OpenDescriptors();
  ASSERT_EQ(Description(kept, 0), "Old");
  kept.ForgetUnwatched();
  EXPECT_EQ(OpenDescriptors(), before);
  WriteArea(0, "New");
  EXPECT_EQ(Description(kept, 0), "New");
}

// A result page's fetches give what single fetches give, whichever of an area's records were
// remembered and replaced before: numbers again and again, more of them than are remembered, a
// record not taken and a number beyond the area.
TEST_F(KeptAreasTest, RememberedRecordsAreTheRecords) {
  fs::create_directories(Folder(0));
  std::vector<mkbbs::FileSpec> files(10);
  for (std::size_t i = 0; i < files.size(); ++i) {
    files[i].name = "F" + std::to_string(i) + ".ZIP";
    files[i].description = "file " + std::to_string(i);
  }
  files[3].flags = maxbase::kFileDeleted;  // a deleted file's record is not taken
  const mkbbs::DatabaseBytes db = mkbbs::BuildDatabase(files, 64);
  maxbasetest::WriteFresh(Folder(0) + "/files.idx", db.idx);
  maxbasetest::WriteFresh(Folder(0) + "/files.dat", db.dat);
  maxbasetest::WriteFresh(Folder(0) + "/files.dmp", db.dmp);
  maxbase::KeptAreas kept(8, true);
  for (const std::uint16_t number : {0, 5, 0, 9, 1, 2, 3, 4, 5, 0, 12, 9, 3, 3, 8, 7, 6, 0, 12}) {
    maxbase::FileEntry remembered, single;
    maxbase::AreaRecords fresh("C:\\MAX", "", Folder(0), maxbase::kFileTableCapacity);
    const bool found = fresh.Fetch(names_, number, single);
    ASSERT_EQ(Records(kept, 0).FetchRemembered(names_, number, remembered), found) << number;
    EXPECT_EQ(found, number != 3 && number < 10) << number;
    if (!found) continue;
    EXPECT_STREQ(remembered.name, single.name) << number;
    EXPECT_EQ(remembered.description, single.description) << number;
  }
}

// Record numbers are kept only for areas kept from an earlier request, and only as far as their
// bytes allow: an area that makes way gives its bytes back to the next one.
TEST_F(KeptAreasTest, RecordNumbersAreKeptForAreasOfEarlierRequestsWithinTheirBytes) {
  for (int area = 0; area < 3; ++area) WriteArea(area, "Old");  // one file: two bytes each
  maxbase::KeptAreas unwatched(4, false);
  (void)Records(unwatched, 0);
  unwatched.ForgetChanged();
  EXPECT_EQ(unwatched.KeepRecordNumbers(names_, 0), 0u);

  maxbase::KeptAreas kept(2, true, 4);
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 0), 0u);  // not kept yet
  (void)Records(kept, 0);
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 0), 0u);  // kept by this request
  kept.ForgetChanged();
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 0), 1u);
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 0), 0u);  // read once
  (void)Records(kept, 1);
  kept.ForgetChanged();
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 1), 1u);
  (void)Records(kept, 2);  // area 0 makes way
  kept.ForgetChanged();
  EXPECT_EQ(kept.KeepRecordNumbers(names_, 2), 1u);
  EXPECT_EQ(Description(kept, 2), "Old");

  maxbase::KeptAreas full(4, true, 1);
  (void)Records(full, 0);
  full.ForgetChanged();
  EXPECT_EQ(full.KeepRecordNumbers(names_, 0), 0u);
  EXPECT_EQ(Description(full, 0), "Old");
}

// A record remembered for a file is what the next fetch of it gives: a result page reads no
// record that a phrase test read before it.
TEST_F(KeptAreasTest, ARememberedRecordIsNotReadAgain) {
  WriteArea(0, "Old");
  maxbase::KeptAreas kept(1, true);
  maxbase::FileEntry tested;
  ASSERT_TRUE(Records(kept, 0).Fetch(names_, 0, tested));
  tested.description = "as tested";
  Records(kept, 0).Remember(0, tested);
  EXPECT_EQ(Description(kept, 0), "as tested");
}

// 64 descriptors are left for the rest of the work; sorvind(8) promises at most 4096 areas open.
TEST(KeptAreasFor, ThreeDescriptorsAnAreaAfterTheRest) {
  EXPECT_EQ(maxbase::KeptAreasFor(832), 256u);  // (832 - 64) / 3
  EXPECT_EQ(maxbase::KeptAreasFor(829), 255u);
  EXPECT_EQ(maxbase::KeptAreasFor(1024), 320u);
  EXPECT_EQ(maxbase::KeptAreasFor(12352), 4096u);
  EXPECT_EQ(maxbase::KeptAreasFor(256), 64u);
  EXPECT_EQ(maxbase::KeptAreasFor(64), 1u);
  EXPECT_EQ(maxbase::KeptAreasFor(0), 1u);
  EXPECT_EQ(maxbase::KeptAreasFor(1u << 20), 4096u);
}

}  // namespace
