// The static search: with STATICSEARCH on, the generator writes beside the pages a folder
// (listora-search) from which a script in the browser answers the same keyword and new-file
// searches as the search program, without any program on the web server. Each run writes a new
// version whole (shards named by their contents or by their area's version, a manifest, and the
// pointer file "current" last) and removes what neither it nor the version before it uses.
//
// Results: WriteStaticSearch gives 0, or -1 when the new version could not be put in place (the
// previous one stays in use), said on standard error.
#pragma once

#include "generator/run_state.h"

namespace generator::static_search {

// Writes the static search from the index files that the run has just put in place and from
// the areas' file bases: once per run, after the indexes.
[[nodiscard]] int WriteStaticSearch(GeneratorRun& run);

}  // namespace generator::static_search
