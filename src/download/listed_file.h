// Which file of the BBS a download address stands for: only a file that a listing page links.
// The published ordinary areas (the pages' rule: LISTPRIVBELOW, LISTKEYAREAS, INCLUDECDROM) are
// matched by their download link prefix first, and only those areas' file bases are read; a taken
// row (within MAXAREAFILES) whose name completes the address is the file. Its place on disk comes
// from the file base alone: the area's download folder and the stored name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/site/site.h"

namespace download {

struct ListedFile {
  std::size_t areaIndex = 0;
  std::uint16_t fileNumber = 0;  // its row of the area's FileTable
  std::string name;       // as stored in the file base
  std::string localPath;  // the area's download folder and the name, as the BBS names it
};

// True when `name` can stand in a folder as a file of its own: not empty, not "." or "..", and
// without a separator, a drive colon or a control byte.
bool IsPlainFileName(std::string_view name);

// Finds the listed file of `site` that the decoded request path `address` names, the file bases'
// names looked up through `names`. False, with the reason in `why` (for the error log), when no
// page links the address or the file base names no plain file or a reserved one
// (Site::IsReservedName). What the file base readers report goes into `report`.
[[nodiscard]] bool FindListedFile(platform::FolderNames& names, const site::Site& site,
                                  std::string_view address, ListedFile& file, std::string& why,
                                  console::Report& report);

// Opens the listed file for serving, only when its name leads to a regular file in the folder of
// a published area: its own, or another's (a sysop may list one file in two areas through a
// link). A link out of those folders, a pipe, device, socket or folder is refused, with the area,
// the file and why in `why` (for the error log).
[[nodiscard]] bool OpenListedFile(platform::FolderNames& names, const site::Site& site,
                                  const ListedFile& file, platform::ServedFile& served,
                                  std::string& why);

}  // namespace download
