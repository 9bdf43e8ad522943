// Which files of the page folder the pages of one run may have in common. A page is HTMLPATH, a
// name of the area table (or HTMLFILE), for the later pages of a listing two or three digits,
// ".", HTMLEXTENSION; its temporary file adds ".Tmp"; and names compare without regard to ASCII
// case, as the folder look-up does. Pages that may meet must be written in the order of the walk,
// one after the other, and an index whose files may be pages after every page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"

namespace generator {

class PageNames {
 public:
  PageNames(const config::Settings& settings, const maxbase::AreaTable& areas);

  // True when a page of the area in row `areaNumber`, or its temporary file, may be a file that
  // another page of the run writes as well.
  bool MayMeetAnotherPage(std::size_t areaNumber) const;
  // True when the local path may be a page of the run or a page's temporary file.
  bool MayBePage(std::string_view localPath) const;

 private:
  // True when the name (in upper case) is one of the names, with or without digits after it.
  bool IsNameOrNumbered(const std::string& upperName) const;

  const maxbase::AreaTable& areas_;
  std::string folder_;     // HTMLPATH in upper case
  std::string extension_;  // "." and HTMLEXTENSION in upper case
  // Pages whose extension ends in "TMP" may be the temporary files of others: every page may
  // meet another.
  bool pagesMayBeTemporaries_;
  std::unordered_map<std::string, int>
      names_;                                // in upper case: how many rows (or HTMLFILE) bear it
  std::unordered_set<std::string> meeting_;  // the names whose pages may meet another's
};

}  // namespace generator
