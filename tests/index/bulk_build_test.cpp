// A whole build of an index file: the new index takes the place of the previous one only when it
// was written completely and reached the disk; a write, flush or close that fails anywhere (runs,
// index blocks) leaves the previous file as it was; and no temporary file outlives the build.
#include "shared/index/bulk_build.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "index_test_util.h"
#include "platform/platform.h"
#include "shared/index/btree.h"
#include "shared/index/check.h"

namespace btindex::testing {
namespace {

namespace fs = std::filesystem;

class BulkBuildTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BtInit(engine_, 150, 4096), Result::kOk); }
  void TearDown() override {
    platform::InjectFault(platform::Fault::kWrite, 0);
    platform::InjectFault(platform::Fault::kClose, 0);
    platform::InjectFault(platform::Fault::kSync, 0);
    EXPECT_EQ(BtTerminate(engine_), Result::kOk);
  }

  // Offers `count` entries, ten files under each of a few hundred words, out of order; what the
  // build did not do, kNone when the index is in place.
  BulkBuild::Shortfall Build(int count, std::size_t memory) {
    BulkBuild build(names_, final_, temporary_, runs_, memory);
    EXPECT_EQ(build.Start(), Result::kOk);
    for (int i = 0; i < count; ++i) {
      const int word = i * 7919 % count / 10;
      build.Add("word" + std::to_string(word), i % 10 << 16 | word % 100);
    }
    const Result committed = build.Commit();
    EXPECT_EQ(committed == Result::kOk, build.WhatFailed() == BulkBuild::Shortfall::kNone);
    failure_ = build.Failure();
    return build.WhatFailed();
  }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path(""))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  Engine engine_;
  platform::FolderNames names_;
  ScratchDir dir_;
  std::string final_ = dir_.Path("lrasrch.idx");
  std::string temporary_ = dir_.Path("lrasrch.Tmp");
  std::string runs_ = dir_.Path("lrasrch.Run");
  platform::PathFailure failure_;  // of the last Build
};

TEST_F(BulkBuildTest, PutsACompleteSoundIndexInPlaceAndLeavesNothingElse) {
  for (std::size_t memory : {std::size_t{1} << 22, std::size_t{16384}}) {
    SCOPED_TRACE(memory);
    ASSERT_EQ(Build(30000, memory), BulkBuild::Shortfall::kNone);
    EXPECT_EQ(Names(), std::set<std::string>{"lrasrch.idx"});
    CheckReport report;
    ASSERT_EQ(CheckIndexFile(names_, final_, nullptr, &report), Result::kOk) << report.problem;
    EXPECT_EQ(report.entries, 30000);
    std::vector<Entry> entries = WalkAll(engine_, final_);
    ASSERT_EQ(entries.size(), 30000u);
    EXPECT_EQ(entries.front().key, "word0");
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), EntryOrder{}));
  }
}

TEST_F(BulkBuildTest, AFailedWriteKeepsThePreviousIndexAndRemovesEveryTemporaryFile) {
  ASSERT_EQ(Build(3000, 1 << 20), BulkBuild::Shortfall::kNone);
  const std::vector<std::uint8_t> previous = ReadBytes(final_);
  const struct {
    const char* what;
    platform::Fault fault;
    unsigned count;
    std::size_t memory;
  } cases[] = {
      {"the first run", platform::Fault::kWrite, 1, 16384},
      {"a later run", platform::Fault::kWrite, 4, 16384},
      {"a write of a merge pass", platform::Fault::kWrite, 80, 16384},
      {"the first index block", platform::Fault::kWrite, 1, 1 << 20},
      {"a later index block", platform::Fault::kWrite, 20, 1 << 20},
      {"the flush", platform::Fault::kSync, 1, 16384},
      {"the close", platform::Fault::kClose, 1, 1 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::InjectFault(c.fault, c.count);
    EXPECT_EQ(Build(30000, c.memory), BulkBuild::Shortfall::kNotCompleted);
    platform::InjectFault(c.fault, 0);
    EXPECT_EQ(ReadBytes(final_), previous);
    EXPECT_EQ(Names(), std::set<std::string>{"lrasrch.idx"});
  }
}

TEST_F(BulkBuildTest, ABuildAbandonedOrNotRenamedLeavesTheFinalFileAsItWas) {
  {
    BulkBuild abandoned(names_, final_, temporary_, runs_, 16384);
    ASSERT_EQ(abandoned.Start(), Result::kOk);
    for (int i = 0; i < 5000; ++i) abandoned.Add("key" + std::to_string(i), i);
  }
  EXPECT_EQ(Names(), std::set<std::string>{});
  // A folder where the index goes: the complete index cannot be renamed and is removed, as a
  // page that cannot be put in place is, and the rename's failure comes with it.
  fs::create_directories(final_ + "/keep");
  EXPECT_EQ(Build(100, 1 << 20), BulkBuild::Shortfall::kNotRenamed);
  EXPECT_EQ(Names(), std::set<std::string>{"lrasrch.idx"});
  EXPECT_TRUE(fs::is_directory(final_ + "/keep"));
  EXPECT_EQ(platform::DescribePathFailure(failure_), final_ + ": Is a directory");
}

// A temporary file that another process holds is not taken over.
TEST_F(BulkBuildTest, ATemporaryFileInUseElsewhereIsLeftAlone) {
  platform::File other = platform::CreateOrReplace(names_, temporary_);
  ASSERT_TRUE(other.IsOpen());
  ASSERT_EQ(other.Write("busy", 4), 4);
  ASSERT_TRUE(other.LockExclusive());
  // The lock holds against every other opening of the file; a child process tries the build.
  int status = 0;
  pid_t child = fork();
  if (child == 0) {
    BulkBuild build(names_, final_, temporary_, runs_, 1 << 20);
    const bool refused =
        build.Start() == Result::kFailed && build.WhatFailed() == BulkBuild::Shortfall::kNotStarted;
    _exit(refused ? 0 : 1);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(fs::file_size(temporary_), 4u);
}

}  // namespace
}  // namespace btindex::testing
