// The contents page of a listed file: its download address followed by "?contents", answered
// while CONTENTSENABLE is on. The archive reader lists what the file holds within its limits;
// the page shows it through the TEMPLATECONTENTSHDR, ITM and FTR lines, one item per member, or
// through a plain built-in layout while the configuration has none of the three. The file is the
// one FindListedFile found: the same rule as for downloads, never a path from the request. Each
// page is written by a template engine of its own, which nothing outlives.
//
// Results: nothing here fails; an output that fails keeps its own failure, as every
// platform::ByteSink does.
#pragma once

#include <string_view>

#include "archive/contents.h"
#include "download/contents_cache.h"
#include "download/listed_file.h"
#include "download/response.h"
#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/maxbase/area_table.h"
#include "shared/maxbase/file_table.h"
#include "shared/site/site.h"

namespace download {

// True when the request target asks for a contents page: its query is exactly "contents" and
// CONTENTSENABLE is on. Every other query leaves the address a download.
bool AsksForContents(const config::Settings& settings, std::string_view requestUri);

// Answers with the contents page of `listed`, open in `served`: the header and, unless
// `withBody` is false (HEAD, which reads nothing), the page, from contents_readers.h's
// ContentsOf with the process's `cache`. Gives the status: 200, or 503 with Retry-After when the
// archive was not read for the readings of others (the page says so). The reading's trouble, if
// any, goes to `errors` too.
int WriteContentsPage(platform::FolderNames& names, const site::Site& site, ContentsCache& cache,
                      const ListedFile& listed, platform::ServedFile& served, bool withBody,
                      const platform::ByteSink& out, const platform::ByteSink& errors);

// Writes the page for `contents` read from `listed` (whose file base row is `row`) to `out`:
// "%DOCSTART%", the header lines, the item lines once per listed member, the footer lines and
// "%DOCEND%", of the operator's contents lists or, without any, of the built-in layout. Each line
// has room for a line buffer's worth and the whole description in its longest HTML form.
void WriteContentsPageBody(const site::Site& site, const ListedFile& listed,
                           const maxbase::FileEntry& row, const archives::Contents& contents,
                           const platform::ByteSink& out);

}  // namespace download
