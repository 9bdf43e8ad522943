// What a value of the search indexes stands for: the area number in its low 16 bits, the file
// number (its FILES.IDX entry) in the high 16, named from the BBS when the configuration that
// the programs read is found.
#pragma once

#include <cstdint>
#include <string>

#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"

namespace idxtool {

class FileRefNames {
 public:
  // Finds the configuration as sorvind does (LISTORA_INI, Listora.Ptr beside the program,
  // Listora.Ini) and reads its area file; without them values are described by number only.
  explicit FileRefNames(const char* argv0);

  // "area 2 (Dos.Archive), file 0 (PKZ204G.EXE)", each name left out when it is not known.
  std::string Describe(std::int32_t value) const;

 private:
  config::Settings settings_;
  maxbase::AreaTable areas_;
  bool known_ = false;
};

}  // namespace idxtool
