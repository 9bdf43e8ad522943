// The file databases of the areas a resident search reads, kept open with record 0 read from one
// request to the next: a page of results fetches records from up to 200 areas, and opening each
// area's three files anew costs more than fetching the records. An area is watched through its
// folder before its files are opened, and opened afresh once anything in that folder changed;
// at most `capacity` areas are kept, the one used longest ago going first.
//
// Results: Records gives the area's records, valid until the next call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "shared/maxbase/file_table.h"

namespace maxbase {

// The areas whose descriptors (three each) the process can spare when it may have `openFiles`
// open, leaving room for the rest of its work; at most kMostKeptAreas. A query that tests a phrase
// reads records of every area in turn (FileRefs run through the areas for each file number), so
// a base's areas are best kept all: opening an area's files again costs several times the read.
inline constexpr std::size_t kMostKeptAreas = 4096;
std::size_t KeptAreasFor(std::uint64_t openFiles);

// The bytes the kept areas' record numbers (see AreaRecords::KeepRecordNumbers) may take in all:
// every area of a base of 4096 areas of 2000 files, and a bound for larger ones that a 32-bit
// process can spare.
inline constexpr std::size_t kRecordNumberBytes = 16u << 20;

class KeptAreas {
 public:
  // With `watched` false nothing is watched, and an area is kept only while a page is written
  // (for a process that answers one request); `capacity` is at least 1. The areas' record
  // numbers take at most `recordNumberBytes`.
  KeptAreas(std::size_t capacity, bool watched, std::size_t recordNumberBytes = kRecordNumberBytes);
  KeptAreas(const KeptAreas&) = delete;
  KeptAreas& operator=(const KeptAreas&) = delete;

  // The records of area `number`, read from the database at these paths (see AreaRecords), its
  // folder watched through `names`.
  AreaRecords& Records(platform::FolderNames& names, std::uint16_t number, const char* maxPath,
                       const std::string& listPath, const std::string& downloadPath,
                       std::uint32_t capacity);
  // Has the records of area `number`, which Records gave, keep their FILES.IDX's record numbers
  // when the area is watched, was kept by a request before this one (reading FILES.IDX whole
  // pays only for an area that requests read again, and the request that opens the area pays
  // for that already) and the numbers fit beside the others'; the entries read when it reads
  // them now, else 0.
  std::size_t KeepRecordNumbers(platform::FolderNames& names, std::uint16_t number);
  // A request starts here: forgets the areas whose folders changed.
  void ForgetChanged();
  // A page of results ends here: forgets the areas that are not watched.
  void ForgetUnwatched();
  // Forgets every area (the area table or the settings were read again).
  void ForgetAll();

 private:
  struct Kept {
    std::unique_ptr<AreaRecords> records;
    int watch = -1;  // -1: not watched, so kept for one page alone
    std::uint64_t lastUse = 0;
    std::uint64_t firstRequest = 0;  // the request that kept it (see requests_)
  };
  void Forget(std::map<std::uint16_t, Kept>::iterator area);
  // Forgets the areas whose watch (-1 for none) `forget` picks.
  void ForgetIf(const std::function<bool(int watch)>& forget);
  void ForgetLeastRecentlyUsed();

  std::size_t capacity_;
  bool watched_;
  std::size_t recordNumberBytesLeft_;
  std::uint64_t uses_ = 0;
  std::uint64_t requests_ = 0;  // the requests begun (ForgetChanged calls)
  std::size_t unwatched_ = 0;   // of the kept areas: a resident process seldom has one
  std::map<std::uint16_t, Kept> areas_;
  platform::FolderWatches watches_;
};

}  // namespace maxbase
