// The three parts of a static search version, each written through the store: the keyword
// index's key blocks and postings, the date index's blocks, and the result rows by area.
//
// Results: each gives the name of the table that leads to its shards, or an empty text when
// an index could not be read whole or a write failed.
#pragma once

#include <string>

#include "generator/run_state.h"
#include "generator/static_search/shard_store.h"

namespace generator::static_search {

// Every entry of the site's keyword index, keys told apart as the index tells them, read through
// the run's index engine (running).
std::string WriteKeywordShards(GeneratorRun& run, ShardStore& store);
// Every entry of the site's date index, read as the keyword index is.
std::string WriteDateShards(GeneratorRun& run, ShardStore& store);
// The result rows of every listed file (the files both indexes hold) and the areas' table.
std::string WriteRecordShards(GeneratorRun& run, ShardStore& store);

// A JSON string of text in UTF-8: quotes, backslashes and control characters escaped.
std::string JsonText(std::string_view text);
// A JSON string whose characters' codes are the bytes of `bytes` (0 to 255), for index keys.
std::string JsonBytes(std::string_view bytes);

}  // namespace generator::static_search
