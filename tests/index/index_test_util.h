// Shared pieces of the index tests: a scratch directory, the model order, and full walks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "shared/index/btree.h"
#include "shared/index/check.h"

namespace btindex {

// Results print as the engine's numbers in test failures.
inline void PrintTo(Result result, std::ostream* out) { *out << static_cast<int>(result); }

}  // namespace btindex

namespace btindex::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

struct Entry {
  std::string key;
  std::int32_t value = 0;
};

// The index order: keys under the default comparison, ties by signed value.
struct EntryOrder {
  bool operator()(const Entry& a, const Entry& b) const;
};
using Model = std::multiset<Entry, EntryOrder>;

// Every entry of the file in order, read through a second handle on the same file.
std::vector<Entry> WalkAll(Engine& engine, const std::string& path);

// Expects the walk to match the model (keys equal under the default order, values exact), a
// walk that passes leaves whole to land on the same entries, and the runs of each key read by
// copies of their values to hold the same values.
void ExpectMatchesModel(Engine& engine, const std::string& path, const Model& model);

// Flushes the handle and runs the integrity check; returns the report's problem (empty = sound).
std::string FlushAndCheck(Engine& engine, IndexHandle* handle, const std::string& path);

// Reads or writes raw file bytes for damage tests.
std::vector<std::uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace btindex::testing
