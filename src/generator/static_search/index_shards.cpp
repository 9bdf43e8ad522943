// The keyword and date indexes as shards: read entry by entry in index order, keys equal under
// the index's order (letter case aside) taken as one key, and cut where a hash of the entries
// says so, so that entries that did not change fall into the same shards in the next run.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "generator/static_search/shards.h"
#include "platform/ascii.h"
#include "shared/index/btree.h"
#include "shared/index/contents.h"
#include "shared/index/index_api.h"

namespace generator::static_search {
namespace {

// Keys are at most 20 characters (words) or 12 (file names); room for more costs nothing.
constexpr std::int16_t kKeyCapacity = 255;

// A key block holds keys until a key's hash has these low bits clear (once it holds
// kFewestKeys), or until it holds kMostKeys: about a thousand keys, some 10 KB.
constexpr std::uint32_t kKeyCutMask = 1023;
constexpr std::size_t kFewestKeys = 128;
constexpr std::size_t kMostKeys = 4096;
// A postings chunk, and a date block within one month, end after a value whose hash has these
// low bits clear, past the fewest values; never more than the most.
constexpr std::uint32_t kValueCutMask = 2047;
constexpr std::size_t kFewestValues = 512;
constexpr std::size_t kMostValues = 8192;
// A group of the key table ends before a block whose first key's hash has these low bits clear,
// past the fewest blocks: some 32 blocks, a kilobyte.
constexpr std::uint32_t kGroupCutMask = 31;
constexpr std::size_t kFewestBlocks = 8;
constexpr std::size_t kMostBlocks = 128;

// The entries of an index file in order, one key (with every value under it) at a time, read
// through the run's index engine, which must be running.
class IndexReader {
 public:
  IndexReader(GeneratorRun& run, const std::string& path)
      : engine_(run.indexEngine), handle_(btindex::IndexOpen(engine_, run.names, path.c_str())) {}
  IndexReader(const IndexReader&) = delete;
  IndexReader& operator=(const IndexReader&) = delete;
  ~IndexReader() {
    if (handle_ != nullptr) (void)btindex::IndexClose(engine_, handle_);
  }

  // The next key with its values in index order: false at the end or on a failure (Sound says
  // which).
  bool NextKey(std::string& key, std::vector<std::int32_t>& values) {
    values.clear();
    if (handle_ == nullptr || !pending_) return false;
    key = pendingKey_;
    values.push_back(pendingValue_);
    while ((pending_ = Step())) {
      if (btindex::IndexCompareKeys(pendingKey_.data(),
                                    static_cast<std::int16_t>(pendingKey_.size()), key.data(),
                                    static_cast<std::int16_t>(key.size())) != 0) {
        break;
      }
      values.push_back(pendingValue_);
    }
    for (char& c : key) c = platform::ToLowerAscii(c);
    return true;
  }

  // True when the file opened and was read to its end.
  bool Sound() const { return handle_ != nullptr && !failed_; }

  void Start() { pending_ = Step(); }

 private:
  bool Step() {
    const btindex::Result stepped = btindex::IndexNext(engine_, handle_, &pendingValue_);
    if (stepped != btindex::Result::kOk) {
      failed_ = stepped != btindex::Result::kEnd;
      return false;
    }
    char buffer[kKeyCapacity + 1];
    if (btindex::IndexGetKey(engine_, handle_, buffer, kKeyCapacity) != btindex::Result::kOk) {
      failed_ = true;
      return false;
    }
    pendingKey_ = buffer;
    return true;
  }

  btindex::Engine& engine_;
  btindex::IndexHandle* handle_;
  bool pending_ = false;
  bool failed_ = false;
  std::string pendingKey_;
  std::int32_t pendingValue_ = 0;
};

void PutValues(ShardBytes& shard, const std::int32_t* values, std::size_t count) {
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t u = OrderedValue(values[i]);
    shard.Varint(i == 0 ? u : u - previous);
    previous = u;
  }
}

// Appends one row of a table, [field, ...], after the rows before it; each field is JSON
// already.
void AppendTableRow(std::string& table, std::initializer_list<std::string> fields) {
  if (!table.empty()) table += ',';
  table += '[';
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) table += ',';
    table += field;
    first = false;
  }
  table += ']';
}

// Stores a table, {"blocks": [row, ...]}: its name, or an empty text when any of its blocks or
// the table itself was not written.
std::string PutTable(ShardStore& store, ShardKind kind, const std::string& rows) {
  ShardBytes table(kind);
  table.Bytes("{\"blocks\":[" + rows + "]}");
  return store.Failed() ? std::string() : store.PutNamed(table);
}

bool CutsAfter(std::int32_t value, std::size_t count) {
  return count >= kMostValues ||
         (count >= kFewestValues && (CutHash(OrderedValue(value)) & kValueCutMask) == 0);
}

// Key blocks, and the table that names each block with its first key.
class KeyBlocks {
 public:
  explicit KeyBlocks(ShardStore& store) : store_(store) { Open(); }

  void Add(const std::string& key, const std::vector<std::int32_t>& values) {
    if (keys_ == 0) firstKey_ = key;
    std::size_t shared = 0;
    while (shared < previous_.size() && shared < key.size() && shared < 255 &&
           previous_[shared] == key[shared]) {
      ++shared;
    }
    block_.U8(static_cast<std::uint8_t>(shared));
    block_.U8(static_cast<std::uint8_t>(key.size() - shared));
    block_.Bytes(std::string_view(key).substr(shared));
    block_.Varint(values.size());
    if (values.size() <= kInlineValues) {
      PutValues(block_, values.data(), values.size());
    } else {
      PutChunks(values);
    }
    previous_ = key;
    ++keys_;
    if (keys_ >= kMostKeys || (keys_ >= kFewestKeys && (CutHash(key) & kKeyCutMask) == 0)) Close();
  }

  // The key table, in two levels so that a look-up reads a small part of it: the top,
  // {"blocks": total, "groups": [[first key, group name, its first block's number], ...]}, and
  // each group, {"blocks": [[first key, block name], ...]}, cut where a block's first key says.
  std::string Finish() {
    if (keys_ > 0) Close();
    std::string groups, group;
    std::size_t inGroup = 0, groupStart = 0;
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (inGroup == 0) groupStart = b;
      AppendTableRow(group, {JsonBytes(blocks_[b].first), JsonText(NameText(blocks_[b].name))});
      ++inGroup;
      const bool last = b + 1 == blocks_.size();
      const std::uint32_t hash = last ? 0 : CutHash(blocks_[b + 1].first);
      if (last || inGroup >= kMostBlocks ||
          (inGroup >= kFewestBlocks && (hash & kGroupCutMask) == 0)) {
        const std::string name = PutTable(store_, ShardKind::kKeyGroup, group);
        AppendTableRow(groups, {JsonBytes(blocks_[groupStart].first), JsonText(NameText(name)),
                                std::to_string(groupStart)});
        group.clear();
        inGroup = 0;
      }
    }
    ShardBytes top(ShardKind::kKeyTable);
    top.Bytes("{\"blocks\":");
    top.Bytes(std::to_string(blocks_.size()));
    top.Bytes(",\"groups\":[");
    top.Bytes(groups);
    top.Bytes("]}");
    return store_.Failed() ? std::string() : store_.PutNamed(top);
  }

 private:
  void Open() {
    block_ = ShardBytes(ShardKind::kKeyBlock);
    block_.U32(0);
    keys_ = 0;
    previous_.clear();
  }

  void Close() {
    block_.PatchU32(kEnvelopeSize, static_cast<std::uint32_t>(keys_));
    blocks_.push_back({firstKey_, store_.PutNamed(block_)});
    Open();
  }

  void PutChunks(const std::vector<std::int32_t>& values) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
      if (CutsAfter(values[i], i + 1 - starts.back())) starts.push_back(i + 1);
    }
    block_.Varint(starts.size());
    for (std::size_t c = 0; c < starts.size(); ++c) {
      const std::size_t end = c + 1 < starts.size() ? starts[c + 1] : values.size();
      ShardBytes chunk(ShardKind::kPostings);
      chunk.U32(static_cast<std::uint32_t>(end - starts[c]));
      PutValues(chunk, values.data() + starts[c], end - starts[c]);
      const std::string name = store_.PutNamed(chunk);
      block_.Varint(OrderedValue(values[starts[c]]));
      block_.Varint(end - starts[c]);
      block_.Bytes(name.empty() ? std::string(kNameBytes, '\0') : name);
    }
  }

  ShardStore& store_;
  ShardBytes block_{ShardKind::kKeyBlock};
  std::size_t keys_ = 0;
  std::string previous_;
  std::string firstKey_;
  struct Block {
    std::string first, name;
  };
  std::vector<Block> blocks_;  // every block written, in order
};

// Date blocks, each within one month, and the table that names each with its first and last
// key and its entries.
class DateBlocks {
 public:
  explicit DateBlocks(ShardStore& store) : store_(store) {}

  void Add(const std::string& key, const std::vector<std::int32_t>& values) {
    std::size_t from = 0;
    if (entries_ > 0 && key.compare(0, 6, lastKey_, 0, 6) != 0) Close();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!CutsAfter(values[i], entries_ + i - from + 1)) continue;
      Put(key, values.data() + from, i + 1 - from);
      Close();
      from = i + 1;
    }
    if (from < values.size()) Put(key, values.data() + from, values.size() - from);
  }

  // The date table: {"blocks": [[first key, last key, entries, block name], ...]}.
  std::string Finish() {
    if (entries_ > 0) Close();
    return PutTable(store_, ShardKind::kDateTable, table_);
  }

 private:
  void Put(const std::string& key, const std::int32_t* values, std::size_t count) {
    if (entries_ == 0) firstKey_ = key;
    lastKey_ = key;
    std::string fixed = key;
    fixed.resize(btindex::kDateKeyLength, '\0');
    body_.Bytes(fixed);
    body_.Varint(count);
    PutValues(body_, values, count);
    entries_ += count;
    ++keys_;
  }

  void Close() {
    ShardBytes block(ShardKind::kDateBlock);
    block.U32(static_cast<std::uint32_t>(keys_));
    block.Bytes(std::string_view(body_.Data()).substr(kEnvelopeSize));
    const std::string name = store_.PutNamed(block);
    AppendTableRow(table_, {JsonBytes(firstKey_), JsonBytes(lastKey_), std::to_string(entries_),
                            JsonText(NameText(name))});
    body_ = ShardBytes(ShardKind::kDateBlock);
    entries_ = 0;
    keys_ = 0;
  }

  ShardStore& store_;
  ShardBytes body_{ShardKind::kDateBlock};  // the block's keys, after an envelope left unused
  std::size_t entries_ = 0;
  std::size_t keys_ = 0;
  std::string firstKey_, lastKey_;
  std::string table_;
};

template <typename Blocks>
std::string WriteIndexShards(GeneratorRun& run, const std::string& indexPath, ShardStore& store) {
  IndexReader reader(run, indexPath);
  reader.Start();
  Blocks blocks(store);
  std::string key;
  std::vector<std::int32_t> values;
  while (reader.NextKey(key, values)) blocks.Add(key, values);
  if (!reader.Sound()) return {};
  return blocks.Finish();
}

}  // namespace

std::string WriteKeywordShards(GeneratorRun& run, ShardStore& store) {
  return WriteIndexShards<KeyBlocks>(run, run.site.KeywordIndex().path, store);
}

std::string WriteDateShards(GeneratorRun& run, ShardStore& store) {
  return WriteIndexShards<DateBlocks>(run, run.site.DateIndex().path, store);
}

std::string JsonText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\u00";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
  }
  return out + "\"";
}

}  // namespace generator::static_search
