// libarchive behind our own callbacks: it asks for bytes, we hand them over until the deadline.
#include "archive/reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace archives {
namespace {

// The deadline is checked each time libarchive asks for bytes, and between two asks it may
// unpack as much as the bytes it was handed hold: a stream of bzip2 of 113 bytes unpacks to
// 100 MB of zeros, and bzip2 streams may follow one another, so that a tar.bz2 of 9 KB unpacked
// for 14 seconds past a deadline of 2 when it was handed 8 KB at a time. It is handed kSliceSize
// bytes at a time, some 85 MB of the densest bzip2 (a tenth of a second); the file is read
// kBlockSize bytes at a time all the same.
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kSliceSize = 64;
// The error number libarchive itself gives a failure that is no system error.
constexpr int kNoSystemError = -1;

using Support = int (*)(struct archive*);

// A ZIP whose central directory is larger than this is read member by member (see PlaceZip):
// libarchive holds the directory and some 160 bytes for each member, which with a directory of
// 2 MB of the shortest headers (46 bytes) take 9 MB of the reading's 12.
constexpr std::uint64_t kMaxHeldDirectory = 2 << 20;

// Every archive format libarchive reads, but three: mtree, whose "archives" name files on this
// machine that libarchive would open and read, and raw and empty, which take any bytes for an
// archive.
constexpr Support kFormats[] = {
    archive_read_support_format_7zip,    archive_read_support_format_ar,
    archive_read_support_format_cab,     archive_read_support_format_cpio,
    archive_read_support_format_iso9660, archive_read_support_format_lha,
    archive_read_support_format_rar,     archive_read_support_format_rar5,
    archive_read_support_format_tar,     archive_read_support_format_warc,
    archive_read_support_format_xar,
};

// The compressions around a whole archive (a .tar.gz, .tar.xz, ...). libarchive hands one it was
// built without to an outside program; only those it runs in-process are taken (see
// EnableFilters), and grzip, lrzip and lzop, which it always hands over, are not listed.
constexpr Support kFilters[] = {
    archive_read_support_filter_bzip2, archive_read_support_filter_compress,
    archive_read_support_filter_gzip,  archive_read_support_filter_lz4,
    archive_read_support_filter_lzip,  archive_read_support_filter_lzma,
    archive_read_support_filter_rpm,   archive_read_support_filter_uu,
    archive_read_support_filter_xz,    archive_read_support_filter_zstd,
};

// The state that libarchive hands back to each callback.
struct Reading {
  const Source& source;
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t position = 0;  // of the next byte libarchive is handed
  std::unique_ptr<std::uint8_t[]> block{new std::uint8_t[kBlockSize]};
  std::uint64_t blockStart = 0;  // the block holds the file's bytes from here
  std::size_t blockFill = 0;     // this many
  bool timeUp = false;
  bool cutShort = false;  // a callback gave libarchive no more bytes before the file's end
};

la_ssize_t ReadBlock(struct archive* a, void* data, const void** buffer) {
  Reading& reading = *static_cast<Reading*>(data);
  if (std::chrono::steady_clock::now() >= reading.deadline) {
    reading.timeUp = true;
    reading.cutShort = true;
    archive_set_error(a, kNoSystemError, "the time for reading the archive is up");
    return ARCHIVE_FATAL;
  }
  if (reading.position < reading.blockStart ||
      reading.position >= reading.blockStart + reading.blockFill) {
    const long count = reading.source.ReadAt(reading.block.get(), kBlockSize, reading.position);
    if (count < 0) {
      reading.cutShort = true;
      archive_set_error(a, kNoSystemError, "the file cannot be read");
      return ARCHIVE_FATAL;
    }
    reading.blockStart = reading.position;
    reading.blockFill = static_cast<std::size_t>(count);
    if (count == 0) return 0;
  }
  const std::size_t at = static_cast<std::size_t>(reading.position - reading.blockStart);
  const std::size_t count = std::min(kSliceSize, reading.blockFill - at);
  reading.position += count;
  *buffer = reading.block.get() + at;
  return static_cast<la_ssize_t>(count);
}

la_int64_t SkipBytes(struct archive*, void* data, la_int64_t request) {
  Reading& reading = *static_cast<Reading*>(data);
  const std::uint64_t size = reading.source.Size();
  const std::uint64_t left = reading.position < size ? size - reading.position : 0;
  const auto skipped = std::min(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
  reading.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  Reading& reading = *static_cast<Reading*>(data);
  la_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<la_int64_t>(reading.position);
  if (whence == SEEK_END) base = static_cast<la_int64_t>(reading.source.Size());
  // Neither can overflow: both are below 2^63, and libarchive asks only within the file.
  if (offset < -base || offset > INT64_MAX - base) return ARCHIVE_FATAL;
  reading.position = static_cast<std::uint64_t>(base + offset);
  return base + offset;
}

// A filter is registered only when it runs in libarchive itself: where libarchive would start an
// outside program for it, registering says so with a warning, which a scratch reader takes.
void EnableFilters(struct archive* a) {
  for (Support filter : kFilters) {
    struct archive* probe = archive_read_new();
    const bool inProcess = probe != nullptr && filter(probe) == ARCHIVE_OK;
    archive_read_free(probe);
    if (inProcess) (void)filter(a);
  }
}

std::uint64_t LittleEndian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool HasSignature(const std::uint8_t* bytes, std::uint8_t third, std::uint8_t fourth) {
  return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == third && bytes[3] == fourth;
}

// How a ZIP is handed to libarchive. Its seeking reader takes the whole central directory into
// memory before the first member, some 160 bytes a member, and walks the directory's headers from
// where they start for as long as they go on, whatever size or count the end record gives. So
// the record is believed only when the directory it describes starts at the offset it gives,
// ends where the end records begin (the walk stops at them), holds at most kMaxHeldDirectory
// bytes and has room for the members it counts (46 bytes each at the least). A self-extracting
// ZIP (a program, "MZ", in front) gives offsets from where the ZIP starts: the reader is shown
// the file from there. Any other ZIP is read by the streaming reader, which follows the members'
// own headers one by one in constant memory, as far as the deadline lets it. A file without an
// end record is left to the seeking reader, which refuses it. The fields read, at their offsets:
//   end of central directory (22 bytes and a comment of up to 65535, last in the file):
//     0 "PK\5\6", 10 member count (2), 12 directory size (4), 16 directory offset (4)
//   ZIP64 locator (20 bytes, just before it): 0 "PK\6\7", 8 offset of the ZIP64 end record (8)
//   ZIP64 end record (56 bytes, just before the locator): 0 "PK\6\6", 32 member count (8),
//     40 directory size (8), 48 directory offset (8)
//   central directory header: 0 "PK\1\2"
// A count, size or offset with all bits set stands for the ZIP64 record's.
struct ZipPlacement {
  bool listedFromDirectory = false;  // an end record was found and believed
  bool seekable = true;
  std::uint64_t start = 0;  // bytes in front of the ZIP
  bool disagrees = false;   // an end record was found that does not agree with where it sits
};

ZipPlacement PlaceZip(const Source& source) {
  constexpr std::uint64_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56;
  constexpr std::uint64_t kLeastHeader = 46;
  const std::uint64_t tail = std::min<std::uint64_t>(source.Size(), kEndSize + 65535);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
  if (tail < kEndSize || source.ReadAt(bytes.data(), bytes.size(), source.Size() - tail) !=
                             static_cast<long>(tail)) {
    return {};
  }
  const ZipPlacement streamed{false, false, 0, true};
  auto bytesAt = [&source](std::uint64_t at, std::string_view expected) {
    std::uint8_t read[4];
    return source.ReadAt(read, expected.size(), at) == static_cast<long>(expected.size()) &&
           std::memcmp(read, expected.data(), expected.size()) == 0;
  };
  // The directory from `offset` to `endAt`, offsets in the ZIP, which starts `start` bytes into
  // the file.
  auto place = [&](std::uint64_t count, std::uint64_t size, std::uint64_t offset,
                   std::uint64_t endAt, std::uint64_t start) {
    const bool agrees = offset <= endAt && endAt - offset == size && count <= size / kLeastHeader &&
                        (start == 0 || bytesAt(0, "MZ")) &&
                        (count == 0 || bytesAt(start + offset, "PK\1\2"));
    if (agrees && size <= kMaxHeldDirectory) return ZipPlacement{true, true, start, false};
    return ZipPlacement{false, false, 0, !agrees};
  };
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > 0;) {
    const std::uint8_t* end = bytes.data() + at;
    if (!HasSignature(end, 5, 6)) continue;
    const std::uint64_t endAt = source.Size() - tail + at;
    const std::uint64_t count = LittleEndian(end + 10, 2), size = LittleEndian(end + 12, 4),
                        offset = LittleEndian(end + 16, 4);
    if (count != 0xFFFF && size != 0xFFFFFFFF && offset != 0xFFFFFFFF) {
      if (offset > endAt || size > endAt - offset) return streamed;
      const std::uint64_t start = endAt - offset - size;
      return place(count, size, offset, endAt - start, start);
    }
    if (at < kLocatorSize + kZip64EndSize || !HasSignature(end - kLocatorSize, 6, 7)) {
      return streamed;
    }
    const std::uint8_t* zip64 = end - kLocatorSize - kZip64EndSize;
    const std::uint64_t zip64At = endAt - kLocatorSize - kZip64EndSize;
    const std::uint64_t zip64Offset = LittleEndian(end - kLocatorSize + 8, 8);
    if (!HasSignature(zip64, 6, 6) || zip64Offset > zip64At) return streamed;
    return place(LittleEndian(zip64 + 32, 8), LittleEndian(zip64 + 40, 8),
                 LittleEndian(zip64 + 48, 8), zip64Offset, zip64At - zip64Offset);
  }
  return {};
}

std::string_view Text(const char* text) { return text != nullptr ? text : ""; }

Member MemberOf(struct archive_entry* entry) {
  Member member;
  const char* name = archive_entry_pathname(entry);
  if (name == nullptr) name = archive_entry_pathname_utf8(entry);
  member.name = std::string(Text(name).substr(0, kMaxNameBytes));
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
    member.size = static_cast<std::uint64_t>(archive_entry_size(entry));
    member.sizeKnown = true;
  }
  if (archive_entry_mtime_is_set(entry)) {
    member.modified = static_cast<std::int64_t>(archive_entry_mtime(entry));
    member.modifiedKnown = true;
  }
  member.folder = archive_entry_filetype(entry) == AE_IFDIR;
  member.encrypted = archive_entry_is_encrypted(entry) != 0;
  return member;
}

// True when libarchive gave up for want of memory: it says so with ENOMEM, and in words where a
// library it calls reports a refused allocation in words alone (zstd: "Allocation error : not
// enough memory").
bool RanOutOfMemory(struct archive* a) {
  return archive_errno(a) == ENOMEM ||
         Text(archive_error_string(a)).find("memory") != std::string_view::npos;
}

// The first description member is read; a FILE_ID.DIZ after a DESC.SDI replaces it.
bool WantsDescription(const Contents& contents, const Member& member) {
  if (member.folder || !IsDescriptionName(member.name)) return false;
  return contents.description == Description::kNone ||
         (IsFileIdDiz(member.name) && !IsFileIdDiz(contents.descriptionName));
}

// Reads the description member's data, at most kMaxDescriptionBytes and one byte more to tell a
// whole text from a cut one. A failure that ends the archive shows at the next header.
void ReadDescription(struct archive* a, const Member& member, Contents& contents) {
  contents.descriptionName = member.name;
  contents.descriptionText.clear();
  if (member.encrypted) {
    contents.description = Description::kEncrypted;
    return;
  }
  // Until the text is read to its end; an allocation refused meanwhile leaves it so.
  contents.description = Description::kDamaged;
  char block[8192];
  std::string& text = contents.descriptionText;
  for (;;) {
    const std::size_t room = kMaxDescriptionBytes - text.size();
    const std::size_t wanted = room > 0 ? std::min(room, sizeof block) : 1;
    const la_ssize_t count = archive_read_data(a, block, wanted);
    if (count == 0) {
      contents.description = Description::kWhole;
      return;
    }
    if (count < 0) {
      contents.description = RanOutOfMemory(a) ? Description::kOutOfMemory : Description::kDamaged;
      contents.diagnostic = Text(archive_error_string(a));
      return;
    }
    if (room == 0) {
      contents.description = Description::kCut;
      return;
    }
    text.append(block, static_cast<std::size_t>(count));
  }
}

// What libarchive says went wrong; nothing once the deadline has passed, since its reader then
// only reports the data it no longer got.
std::string Complaint(struct archive* a, const Reading& reading) {
  return reading.timeUp ? std::string() : std::string(Text(archive_error_string(a)));
}

// How a header that could not be read ends the reading.
Ending EndingAfterFailure(struct archive* a, const Reading& reading, const Contents& contents) {
  if (reading.timeUp) return Ending::kTimeUp;
  if (RanOutOfMemory(a)) return Ending::kOutOfMemory;
  if (archive_format(a) == 0) return Ending::kNotAnArchive;
  // Asked only once a format took the archive: libarchive has no answer before that.
  if (contents.memberCount == 0 && archive_read_has_encrypted_entries(a) > 0) {
    return Ending::kEncryptedList;
  }
  return Ending::kDamaged;
}

void ReadMembers(struct archive* a, const Reading& reading, Contents& contents) {
  for (;;) {
    struct archive_entry* entry = nullptr;
    const int result = archive_read_next_header(a, &entry);
    // gzip takes a stream that stops after a whole member as ended, and tar one that stops
    // after a whole header: an end that a refused read made is no end.
    if (result == ARCHIVE_EOF && !reading.cutShort) return;
    if (result == ARCHIVE_WARN) contents.diagnostic = Text(archive_error_string(a));
    // ARCHIVE_RETRY (a damaged header that libarchive would step over) ends the reading too: the
    // members after damage are guesses.
    if ((result != ARCHIVE_OK && result != ARCHIVE_WARN) || entry == nullptr) {
      contents.ending = EndingAfterFailure(a, reading, contents);
      contents.diagnostic = Complaint(a, reading);
      return;
    }
    if (contents.format.empty()) contents.format = Text(archive_format_name(a));
    Member member = MemberOf(entry);
    if (WantsDescription(contents, member)) ReadDescription(a, member, contents);
    const bool encrypted = member.encrypted;
    // Kept before it is counted, so that an allocation refused on the way leaves the list and
    // the count as they agree.
    if (contents.members.size() < kMaxListedMembers) contents.members.push_back(std::move(member));
    ++contents.memberCount;
    if (encrypted) ++contents.encryptedCount;
  }
}

using ArchiveReader = std::unique_ptr<struct archive, int (*)(struct archive*)>;

// libarchive's reading of the whole archive. Only our own code (the members kept) may throw, and
// none of it runs inside a callback of libarchive's.
void ReadWithLibarchive(Reading& reading, bool seekableZip, Contents& contents) {
  const ArchiveReader reader(archive_read_new(), archive_read_free);
  struct archive* a = reader.get();
  if (a == nullptr) {
    contents.ending = Ending::kOutOfMemory;
    contents.diagnostic = "libarchive could not start";
    return;
  }
  for (Support format : kFormats) (void)format(a);
  (void)(seekableZip ? archive_read_support_format_zip
                     : archive_read_support_format_zip_streamable)(a);
  // libarchive takes LZH names for Japanese (CP932) and gives up on the first that is not; on a
  // DOS BBS they are code page 437, which it turns into UTF-8 as the pages do.
  (void)archive_read_set_format_option(a, "lha", "hdrcharset", "CP437");
  EnableFilters(a);
  archive_read_set_callback_data(a, &reading);
  archive_read_set_read_callback(a, ReadBlock);
  archive_read_set_skip_callback(a, SkipBytes);
  archive_read_set_seek_callback(a, SeekTo);
  if (archive_read_open1(a) == ARCHIVE_OK) {
    ReadMembers(a, reading, contents);
  } else {
    contents.ending = EndingAfterFailure(a, reading, contents);
    contents.diagnostic = Complaint(a, reading);
  }
}

}  // namespace

Source Source::OfFile(platform::File& file, std::uint64_t size) {
  return Source(&file, nullptr, size);
}

Source Source::OfMemory(std::span<const std::uint8_t> bytes) {
  return Source(nullptr, bytes.data(), bytes.size());
}

long Source::ReadAt(void* buffer, std::size_t count, std::uint64_t offset) const {
  if (offset >= Size()) return 0;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(count, Size() - offset));
  if (file_ != nullptr) return file_->ReadAt(buffer, wanted, start_ + offset);
  std::memcpy(buffer, memory_ + start_ + offset, wanted);
  return static_cast<long>(wanted);
}

Source Source::After(std::uint64_t start) const {
  Source rest = *this;
  rest.start_ += std::min(start, Size());
  return rest;
}

Contents ReadContents(const Source& source, const Limits& limits) {
  // Names in Unicode (7z, RAR, flagged ZIP names) come out of libarchive in the locale's
  // character set: UTF-8 keeps them; the C locale would lose them.
  const platform::Utf8Locale utf8;
  Contents contents;
  const ZipPlacement zip = PlaceZip(source);
  const Source archive = source.After(zip.start);
  contents.timeAllowed = zip.listedFromDirectory ? limits.directoryZip : limits.other;
  Reading reading{archive, std::chrono::steady_clock::now() + contents.timeAllowed};
  const platform::MemoryBound bound(limits.memory);
  try {
    ReadWithLibarchive(reading, zip.seekable, contents);
  } catch (const std::bad_alloc&) {
    // Ours were refused: a name or the description kept, or the list of members grown.
    contents.ending = Ending::kOutOfMemory;
    contents.diagnostic = "what was kept of the members needed more memory than a reading may use";
  }
  // Any archive may end in bytes that look like an end record (a tar of ZIPs does): only a ZIP's
  // own is a claim of the archive's.
  if (zip.disagrees && contents.format.starts_with("ZIP")) {
    contents.suspicion =
        "its ZIP end record does not agree with where it sits: read member by member";
  }
  return contents;
}

}  // namespace archives
