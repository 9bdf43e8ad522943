// The browser's half of the static search: search.js beside this header, built into the
// generator, which puts it in the bundle folder on every run.
#pragma once

#include <string_view>

#include "shared/config/settings.h"

namespace generator::static_search {

inline constexpr const char* kScriptName = config::kStaticSearchScript;
// The script's text.
std::string_view ScriptText();

}  // namespace generator::static_search
