// Where a contents page gets what its archive holds: from the process's cache (contents_cache.h)
// when the same file was read before under the same limits; else read now, in one of the
// CONTENTSREADERS places that every gangway process of the site shares (the site is its
// configuration file), so that however many visitors ask for contents pages, no more processes
// than that are reading archives while the others answer downloads; else, while every place is
// taken, not at all: the contents say so (archives::Ending::kBusy) and are not kept.
//
// Results: ContentsOf always gives contents.
#pragma once

#include <memory>
#include <string>

#include "archive/contents.h"
#include "download/contents_cache.h"
#include "platform/platform.h"
#include "shared/config/settings.h"

namespace download {

// The limits of a reading: CONTENTSSECONDS, CONTENTSOTHERSECONDS (never more) and
// archives::kReadingMemory.
archives::Limits LimitsOf(const config::Settings& settings);

// The name of the site's places for platform::SharedPlace: the configuration file's device and
// inode, its name looked up through `names`.
std::string ReadersName(platform::FolderNames& names, const config::Settings& settings);

// What the archive open in `served` holds, kept in `cache`, read now (and kept there) or not
// read (kBusy).
std::shared_ptr<const archives::Contents> ContentsOf(platform::FolderNames& names,
                                                     const config::Settings& settings,
                                                     ContentsCache& cache,
                                                     platform::ServedFile& served);

}  // namespace download
