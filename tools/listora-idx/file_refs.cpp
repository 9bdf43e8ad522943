#include "file_refs.h"

#include "shared/config/locate.h"
#include "shared/console/report.h"
#include "shared/index/contents.h"
#include "shared/maxbase/file_table.h"

namespace idxtool {

FileRefNames::FileRefNames(const char* argv0) {
  console::Report report;
  known_ = site_.ReadLocatedSettings(names_, argv0, "Listora", config::kConfigFileName, report) &&
           site_.ReadAreas(names_, report);
  console::DiagnoseReport(report, platform::StandardError());
}

std::string FileRefNames::Describe(std::int32_t value) const {
  const btindex::FileRefParts ref = btindex::SplitFileRef(value);
  std::string text = "area " + std::to_string(ref.areaNumber);
  const maxbase::AreaTable& areas = site_.areas;
  const maxbase::AreaEntry* area =
      known_ && ref.areaNumber < areas.entries.size() ? &areas.entries[ref.areaNumber] : nullptr;
  if (area != nullptr) text += " (" + area->name + ")";
  text += ", file " + std::to_string(ref.fileNumber);
  maxbase::FileEntry file;
  if (area != nullptr &&
      maxbase::ReadFileRecord(names_, site_.settings.MAXPATH, area->listPath, area->downloadPath,
                              ref.fileNumber, site_.settings.MAXAREAFILES, file)) {
    text += std::string(" (") + file.name + ")";
  }
  return text;
}

}  // namespace idxtool
