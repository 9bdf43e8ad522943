// What a value of the search indexes stands for: the area number in its low 16 bits, the file
// number (its FILES.IDX entry) in the high 16, named from the BBS when the configuration that
// the programs read is found.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "shared/site/site.h"

namespace idxtool {

class FileRefNames {
 public:
  // Finds the configuration as the generator does (LISTORA_INI, Listora.Ptr beside the program,
  // Listora.Ini), the first one that reads, and reads its area file; without them values are
  // described by number only. What the readers report goes to standard error.
  explicit FileRefNames(const char* argv0);

  // "area 2 (Dos.Archive), file 0 (PKZ204G.EXE)", each name left out when it is not known.
  std::string Describe(std::int32_t value) const;

 private:
  mutable platform::FolderNames names_;  // the command's look-ups
  site::Site site_;
  bool known_ = false;
};

}  // namespace idxtool
