// The result rows: every listed file's name, size, date and description, in blocks of
// kRecordsPerBlock files of one area, so that a run that leaves an area as it was leaves its
// blocks too; and the areas' table, which names each area's version and the links its rows
// need.
#include <cstring>
#include <string>
#include <vector>

#include "archive/contents.h"
#include "generator/listed_files.h"
#include "generator/static_search/shards.h"
#include "shared/escape/escape.h"
#include "shared/template/link.h"
#include "shared/template/template.h"

namespace generator::static_search {
namespace {

struct Row {
  std::uint16_t fileNumber;
  maxbase::FileEntry entry;
};

std::string RowBytes(const maxbase::FileEntry& entry, bool contentsPage) {
  ShardBytes row(ShardKind::kRecords);
  row.Varint(entry.size);
  row.U16(entry.date);
  row.U8(contentsPage ? 1 : 0);
  const std::string_view name(entry.name, strnlen(entry.name, sizeof entry.name));
  row.U8(static_cast<std::uint8_t>(name.size()));
  row.Bytes(name);
  std::string_view description;
  if (entry.description)
    description = std::string_view(*entry.description).substr(0, kDescriptionLimit);
  row.Varint(description.size());
  row.Bytes(description);
  return row.Data().substr(kEnvelopeSize);
}

// One area's blocks: their rows first, then the area's version, the name of all of them
// together, which every block carries and is named by.
class AreaRecords {
 public:
  AreaRecords(const config::Settings& settings, ShardStore& store)
      : settings_(settings), store_(store) {}

  void Add(std::uint16_t fileNumber, const maxbase::FileEntry& entry) {
    const std::size_t block = fileNumber / kRecordsPerBlock;
    if (blocks_.size() <= block) blocks_.resize(block + 1);
    Block& target = blocks_[block];
    target.bits |= static_cast<std::uint8_t>(1u << (fileNumber % kRecordsPerBlock));
    const bool contentsPage =
        settings_.CONTENTSENABLE != 0 && archives::IsArchiveName(std::string_view(
                                             entry.name, strnlen(entry.name, sizeof entry.name)));
    target.rows += RowBytes(entry, contentsPage);
  }

  // Writes the area's blocks: its version, or an empty text once a write failed.
  std::string Finish(std::uint16_t area) {
    std::string all;
    for (const Block& block : blocks_) {
      all += static_cast<char>(block.bits);
      all += block.rows;
    }
    const std::string version = ContentName(all);
    std::string prefix = "r/";
    prefix += std::to_string(area);
    prefix += '/';
    prefix += NameText(version);
    prefix += '-';
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (blocks_[b].bits == 0) continue;
      ShardBytes shard(ShardKind::kRecords);
      shard.U16(area);
      shard.U16(static_cast<std::uint16_t>(b));
      shard.Bytes(version);
      std::string rows(1, static_cast<char>(blocks_[b].bits));
      rows += blocks_[b].rows;
      shard.Bytes(ContentName(rows));
      shard.Bytes(rows);
      if (!store_.PutAt(prefix + std::to_string(b) + ".bin", Packed(shard.Data()))) return {};
    }
    blocks_.clear();
    return version;
  }

 private:
  struct Block {
    std::uint8_t bits = 0;
    std::string rows;
  };
  const config::Settings& settings_;
  ShardStore& store_;
  std::vector<Block> blocks_;
};

std::string AreaText(std::string_view bytes, const escape::CharRules& rules) {
  std::string text;
  for (const char c : bytes) text += escape::CharText(static_cast<std::uint8_t>(c), rules);
  return text;
}

// One area of the table: [name, listing address, download prefix, version].
std::string AreaJson(const config::Settings& settings, const maxbase::AreaEntry& area,
                     const std::string& version, const escape::CharRules& rules) {
  char prefix[tmpl::kFileLinkPrefixSize];
  tmpl::BuildFileLinkPrefix(settings, area, prefix);
  std::string json = "[";
  json += JsonText(AreaText(area.name, rules));
  json += ',';
  json += JsonText(tmpl::ListingPageAddress(settings, area.name, 0, rules));
  json += ',';
  json += JsonText(prefix);
  json += ",\"";
  json += NameText(version);
  json += "\"]";
  return json;
}

}  // namespace

std::string WriteRecordShards(GeneratorRun& run, ShardStore& store) {
  const config::Settings& settings = run.settings;
  const escape::CharRules rules = tmpl::PageCharRules(settings);
  std::vector<std::string> versions(run.areas.entries.size());
  AreaRecords records(settings, store);
  int current = -1;
  const auto finishArea = [&] {
    if (current >= 0) versions[current] = records.Finish(static_cast<std::uint16_t>(current));
  };
  ForEachListedFile(run, maxbase::ReadAreaFiles,
                    [&](std::uint16_t a, std::uint16_t f, const maxbase::FileEntry& row) {
                      if (a != current) {
                        finishArea();
                        current = a;
                      }
                      records.Add(f, row);
                    });
  finishArea();
  // The areas' table: [area, ...] by area number, null for an area without listed files.
  std::string table;
  for (std::size_t a = 0; a < versions.size(); ++a) {
    if (a > 0) table += ',';
    table +=
        versions[a].empty() ? "null" : AreaJson(settings, run.areas.entries[a], versions[a], rules);
  }
  ShardBytes areas(ShardKind::kAreas);
  areas.Bytes("[" + table + "]");
  return store.Failed() ? std::string() : store.PutNamed(areas);
}

}  // namespace generator::static_search
