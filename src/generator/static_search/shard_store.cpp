#include "generator/static_search/shard_store.h"

#include "platform/platform.h"

namespace generator::static_search {

std::string NamedShardPath(const std::string& name) {
  const std::string text = NameText(name);
  std::string path = "s/";
  path += text.substr(0, 2);
  path += '/';
  path += text;
  path += ".bin";
  return path;
}

std::string ShardStore::PutNamed(const ShardBytes& shard) {
  const std::string name = ContentName(shard.Data());
  if (!PutAt(NamedShardPath(name), Packed(shard.Data()))) return {};
  return name;
}

// A file that holds the same bytes already is kept: an unchanged shard is not written again.
bool ShardStore::PutAt(const std::string& relativePath, const std::string& bytes) {
  if (failed_ || bytes.empty()) {
    failed_ = true;
    return false;
  }
  used_.push_back(relativePath);
  const std::string path = folder_ + "/" + relativePath;
  std::string present;
  if (platform::ReadHostFile(path, present) && present == bytes) {
    bytesKept_ += bytes.size();
    return true;
  }
  const std::string parent = path.substr(0, path.rfind('/'));
  if (madeFolders_.count(parent) == 0) {
    if (!platform::MakeHostFolders(parent)) {
      failed_ = true;
      return false;
    }
    madeFolders_.insert(parent);
  }
  if (!platform::WriteHostFile(path, bytes)) {
    failed_ = true;
    return false;
  }
  bytesWritten_ += bytes.size();
  return true;
}

}  // namespace generator::static_search
