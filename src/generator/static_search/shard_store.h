// Where a version of the static search is written: the bundle folder, the shards this version
// uses (for the keep list) and what was written anew, for the bench's account of a rebuild.
//
// Results: Put* give the shard's name, or an empty text once a write failed (Failed then holds).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "generator/static_search/format.h"

namespace generator::static_search {

class ShardStore {
 public:
  explicit ShardStore(std::string hostFolder) : folder_(std::move(hostFolder)) {}

  // Stores a shard under its ContentName (s/HH/NAME.bin): the name's 8 bytes.
  std::string PutNamed(const ShardBytes& shard);
  // Stores a shard at a path of the caller's choice inside the folder.
  bool PutAt(const std::string& relativePath, const std::string& bytes);

  const std::string& Folder() const { return folder_; }
  const std::vector<std::string>& Used() const { return used_; }
  bool Failed() const { return failed_; }
  std::uint64_t BytesWritten() const { return bytesWritten_; }
  std::uint64_t BytesKept() const { return bytesKept_; }

 private:
  std::string folder_;
  std::vector<std::string> used_;  // relative paths of every shard of this version
  std::set<std::string> madeFolders_;
  bool failed_ = false;
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t bytesKept_ = 0;
};

// The relative path of a shard named by its contents.
std::string NamedShardPath(const std::string& name);

}  // namespace generator::static_search
