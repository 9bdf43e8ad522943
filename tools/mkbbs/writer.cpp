// Byte builders for FAREA.DAT and FILES.*, and their placement below a host root.
#include "mkbbs/writer.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string_view>

#include "platform/platform.h"
#include "platform/ascii.h"
#include "shared/maxbase/file_table.h"
#include "shared/maxbase/layout.h"

namespace mkbbs {
namespace {

using maxbase::PutLong;
using maxbase::PutWord;

// Extension entries carry data the readers skip; a recognisable pattern shows a reader that
// forgot to skip them.
constexpr unsigned char kExtensionFill = 0xE5;

// A string heap as Maximus builds it: offset 0 holds the empty text, every other text follows
// with its zero byte.
class Heap {
 public:
  Heap() : bytes_(1, 0) {}
  std::uint16_t Add(const std::string& text) {
    if (text.empty()) return 0;
    std::uint16_t at = static_cast<std::uint16_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return at;
  }
  void AddZero() { bytes_.push_back(0); }
  const std::vector<unsigned char>& bytes() const { return bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// The UNIX build ends every download path in its own separator, after whatever the operator wrote.
std::string StoredDownloadPath(const std::string& path, maxbase::BaseLayout layout) {
  return layout == maxbase::BaseLayout::kUnix && !path.empty() ? path + "/" : path;
}

void AppendEntry(std::vector<unsigned char>& out, const AreaSpec& area, std::uint16_t depth,
                 maxbase::BaseLayout layout) {
  unsigned char record[maxbase::kAreaRecordSize] = {};
  Heap heap;
  std::uint16_t attributes = area.attributes;
  if (area.kind == EntryKind::kDivisionEnd) {
    heap.AddZero();  // a division end names nothing: a 2-byte heap, every offset at its start
    attributes |= maxbase::kAreaDivisionEnd;
  } else {
    PutWord(record + maxbase::kAreaAccessAt, heap.Add(area.access));
    PutWord(record + maxbase::kAreaNameAt, heap.Add(area.name));
    PutWord(record + maxbase::kAreaDownloadPathAt,
            heap.Add(StoredDownloadPath(area.downloadPath, layout)));
    PutWord(record + maxbase::kAreaListPathAt, heap.Add(area.listPath));
    PutWord(record + maxbase::kAreaDescriptionAt, heap.Add(area.description));
    if (area.kind == EntryKind::kDivisionBegin) attributes |= maxbase::kAreaDivisionBegin;
  }
  PutWord(record + maxbase::kAreaRecordLengthAt, maxbase::kAreaRecordSize);
  PutWord(record + maxbase::kAreaExtensionCountAt, area.extensionCount);
  PutWord(record + maxbase::kAreaHeapLengthAt, static_cast<std::uint16_t>(heap.bytes().size()));
  PutWord(record + maxbase::kAreaDivisionDepthAt, depth);
  PutWord(record + maxbase::kAreaAttributesAt, attributes);
  out.insert(out.end(), record, record + sizeof record);
  out.insert(out.end(), std::size_t{area.extensionCount} * maxbase::AreaExtensionSize(layout),
             kExtensionFill);
  out.insert(out.end(), heap.bytes().begin(), heap.bytes().end());
}

std::string UpperName(std::string name) {
  for (char& c : name) c = platform::ToUpperAscii(c);
  return name;
}

void PutRecord(unsigned char* record, const FileSpec& file, std::uint8_t recordLength,
               const maxbase::FileRecordLayout& layout, std::uint32_t descriptionAt) {
  std::copy_n(file.name.begin(), std::min(file.name.size(), maxbase::kFileNameSize - 1),
              record + maxbase::kFileNameAt);
  record[maxbase::kFileRecordLengthAt] = recordLength;
  PutWord(record + maxbase::kFileFlagsAt,
          static_cast<std::uint16_t>(file.flags | maxbase::kFileInUse));
  PutLong(record + layout.downloadsAt, file.downloads);
  PutWord(record + layout.dateAt, file.date);
  PutWord(record + layout.timeAt, file.time);
  PutWord(record + layout.uploadAt, file.date);  // the readers do not use the upload time
  PutWord(record + layout.uploadAt + 2, file.time);
  PutLong(record + layout.sizeAt, file.size);
  PutLong(record + layout.descriptionAt, descriptionAt);
}

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string Lower(std::string text) {
  for (char& c : text) c = platform::ToLowerAscii(c);
  return text;
}

// The host path of one of the area's database files, under the base name the readers derive: its
// folder placed below the root, its last component, the extension. A base name made from the
// download folder ("FILES") is written in lower case, so that the bases exercise the readers'
// look-up without regard to case.
std::string DatabaseFile(const Bbs& bbs, const AreaSpec& area, const std::string& root,
                         const char* extension) {
  const std::string local =
      maxbase::DatabaseBaseName(bbs.maxPath.c_str(), area.listPath, area.downloadPath);
  std::size_t separator = local.find_last_of("\\/");
  std::string folder = separator == std::string::npos ? std::string()
                       : separator == 0                ? local.substr(0, 1)
                                                       : local.substr(0, separator);
  std::string base = separator == std::string::npos ? local : local.substr(separator + 1);
  if (area.listPath.empty()) base = Lower(base);
  return HostPath(root, bbs.maxPath, folder) + "/" + base + extension;
}

// The UNIX build writes every FILES.DAT with its own record length, whatever the area asks for.
std::uint8_t RecordLength(const Bbs& bbs, const AreaSpec& area) {
  return bbs.layout == maxbase::BaseLayout::kUnix
             ? static_cast<std::uint8_t>(maxbase::kFileRecordUnix.size)
             : area.recordLength;
}

}  // namespace

std::vector<unsigned char> BuildAreaFile(const std::vector<AreaSpec>& areas,
                                         maxbase::BaseLayout layout) {
  std::vector<unsigned char> out(maxbase::kAreaFileHeaderSize);
  PutLong(out.data(), maxbase::kAreaFileHeader);
  std::uint16_t depth = 0;
  for (const AreaSpec& area : areas) {
    if (area.kind == EntryKind::kDivisionEnd && depth > 0) --depth;
    AppendEntry(out, area, depth, layout);
    if (area.kind == EntryKind::kDivisionBegin) ++depth;
  }
  return out;
}

DatabaseBytes BuildDatabase(const std::vector<FileSpec>& files, std::uint8_t recordLength) {
  // No record fits in fewer than 64 bytes; a shorter length is written as the shortest record.
  const maxbase::FileRecordLayout* found = maxbase::FileRecordLayoutFor(recordLength);
  const maxbase::FileRecordLayout& layout = found != nullptr ? *found : maxbase::kFileRecordOs2;
  if (found == nullptr) recordLength = static_cast<std::uint8_t>(layout.size);
  DatabaseBytes db;
  db.dmp.assign(maxbase::kDumpLeadSize, 0);
  db.dat.assign(files.size() * recordLength, 0);
  for (std::size_t r = 0; r < files.size(); ++r) {
    std::uint32_t at = static_cast<std::uint32_t>(db.dmp.size());
    // The length word counts the zero byte, so a text can be at most 65534 characters long.
    std::string_view text(files[r].description);
    text = text.substr(0, std::min<std::size_t>(text.size(), 0xFFFE));
    std::size_t length = text.size() + 1;
    db.dmp.push_back(static_cast<unsigned char>(length));
    db.dmp.push_back(static_cast<unsigned char>(length >> 8));
    db.dmp.insert(db.dmp.end(), text.begin(), text.end());
    db.dmp.push_back(0);
    PutRecord(db.dat.data() + r * recordLength, files[r], recordLength, layout, at);
  }
  // FILES.IDX lists the files by name; the record numbers then follow no order of their own.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return UpperName(files[a].name) < UpperName(files[b].name);
  });
  db.idx.assign(files.size() * maxbase::kIndexEntrySize, 0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    unsigned char* entry = db.idx.data() + i * maxbase::kIndexEntrySize;
    std::string key = UpperName(files[order[i]].name);
    std::copy_n(key.begin(), std::min(key.size(), maxbase::kIndexNameSize), entry);
    PutWord(entry + maxbase::kIndexRecordAt, static_cast<std::uint16_t>(order[i]));
  }
  return db;
}

std::string HostPath(const std::string& root, const std::string& maxPath,
                     const std::string& localPath) {
  std::string local = localPath;
  if (!HasDrive(local) && (local.empty() || (local[0] != '\\' && local[0] != '/'))) {
    local = maxPath + (local.empty() ? "" : "\\" + local);
  }
  std::string host;
  if (HasDrive(local)) {
    host = root + "/" + Lower(std::string(1, local[0])) + "/" + Lower(local.substr(2));
  } else {
    host = root + local;
  }
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

namespace {

// Writes bytes to a host path, creating its directories, the names looked up through `names`:
// one for all the files written into the same folders, so that each folder is listed once.
int WriteBytesIn(platform::FolderNames& names, const std::string& hostPath,
                 const std::vector<unsigned char>& bytes) {
  std::size_t slash = hostPath.rfind('/');
  if (slash != std::string::npos && slash > 0 &&
      !platform::MakeDirectories(names, hostPath.substr(0, slash))) {
    return -1;
  }
  platform::File file = platform::CreateOrReplace(names, hostPath);
  if (!file.IsOpen()) return -1;
  if (!bytes.empty() && file.Write(bytes.data(), bytes.size()) < 0) return -1;
  return 0;
}

int WriteAreaFileIn(platform::FolderNames& names, const Bbs& bbs, const std::string& root) {
  return WriteBytesIn(names, HostPath(root, bbs.maxPath, "") + "/" + bbs.areaFile,
                      BuildAreaFile(bbs.areas, bbs.layout));
}

int WriteAreaDatabaseIn(platform::FolderNames& names, const Bbs& bbs, const AreaSpec& area,
                        const std::string& root) {
  DatabaseBytes db = BuildDatabase(area.files, RecordLength(bbs, area));
  if (WriteBytesIn(names, DatabaseFile(bbs, area, root, ".idx"), db.idx) != 0) return -1;
  if (WriteBytesIn(names, DatabaseFile(bbs, area, root, ".dat"), db.dat) != 0) return -1;
  return WriteBytesIn(names, DatabaseFile(bbs, area, root, ".dmp"), db.dmp);
}

}  // namespace

int WriteBytes(const std::string& hostPath, const std::vector<unsigned char>& bytes) {
  platform::FolderNames names;
  return WriteBytesIn(names, hostPath, bytes);
}

int WriteAreaFile(const Bbs& bbs, const std::string& root) {
  platform::FolderNames names;
  return WriteAreaFileIn(names, bbs, root);
}

int WriteAreaDatabase(const Bbs& bbs, const AreaSpec& area, const std::string& root) {
  platform::FolderNames names;
  return WriteAreaDatabaseIn(names, bbs, area, root);
}

int WritePlaceholders(const Bbs& bbs, const AreaSpec& area, const std::string& root) {
  platform::FolderNames names;
  const std::string folder = HostPath(root, bbs.maxPath, area.downloadPath);
  // A deleted record's file gets one too: the BBS keeps it on disk until the sysop purges it.
  for (const FileSpec& file : area.files) {
    const std::string text = "Placeholder for " + file.name + " of the sample BBS (" +
                             std::to_string(file.size) + " bytes on the BBS itself).\n";
    if (WriteBytesIn(names, folder + "/" + file.name, {text.begin(), text.end()}) != 0) return -1;
  }
  return 0;
}

int WriteBbs(const Bbs& bbs, const std::string& root) {
  platform::FolderNames names;
  if (WriteAreaFileIn(names, bbs, root) != 0) return -1;
  for (const AreaSpec& area : bbs.areas) {
    if (area.kind == EntryKind::kArea && WriteAreaDatabaseIn(names, bbs, area, root) != 0) {
      return -1;
    }
  }
  return 0;
}

}  // namespace mkbbs
