/*
 * Turns a 32-bit index value into readable text, adding area and file names when the BBS data can
 * be read. The constructor loads the settings and area table once and notes in `known_` whether
 * both succeeded. Describe relies on that flag before using either, and reads the file's record
 * anew on each call.
 */
#include "file_refs.h"

#include "shared/config/config.h"
#include "shared/config/locate.h"
#include "shared/maxbase/file_table.h"

namespace idxtool {

FileRefNames::FileRefNames(const char* argv0) {
  known_ = config::LocateConfig(argv0, "Listora", config::kConfigFileName,
                                [this](const config::ConfigName& candidate) {
                                  // Defaults are reloaded for each candidate, so nothing read from
                                  // a rejected file carries over into the next.
                                  config::LoadDefaults(settings_);
                                  return config::ReadConfig(candidate.name.c_str(), settings_);
                                })
               .has_value() &&
           maxbase::ReadAreaTable(areas_, settings_.MAXPATH, settings_.AREADATFILE,
                                  settings_.INCLUDECDROM != 0, settings_.LISTPRIVBELOW,
                                  settings_.LISTKEYAREAS != 0) == maxbase::kAreaTableRead;
}

std::string FileRefNames::Describe(std::int32_t value) const {
  // Unsigned, so the shift brings in no sign bits: 196610 is 0x00030002, area 2 and file 3.
  const auto ref = static_cast<std::uint32_t>(value);
  const std::uint16_t areaNumber = ref & 0xFFFF;
  const auto fileNumber = static_cast<std::uint16_t>(ref >> 16);
  std::string text = "area " + std::to_string(areaNumber);
  const maxbase::AreaEntry* area =
      known_ && areaNumber < areas_.entries.size() ? &areas_.entries[areaNumber] : nullptr;
  if (area != nullptr) text += " (" + area->name + ")";
  text += ", file " + std::to_string(fileNumber);
  maxbase::FileEntry file;
  if (area != nullptr && maxbase::ReadFileRecord(settings_.MAXPATH, area->listPath,
                                                 area->downloadPath, fileNumber,
                                                 settings_.MAXAREAFILES, file)) {
    text += std::string(" (") + file.name + ")";
  }
  return text;
}

}  // namespace idxtool
