// The pointer file Listora.Ptr beside a program names the configuration file, for installations
// where neither LISTORA_INI nor a Listora.Ini in the current directory can be used.
#pragma once

#include <optional>
#include <string>

namespace generator {

inline constexpr int kConfigNameLength = 127;

// A configuration file name as it is kept: at most 127 characters, a longer one cut, as every
// stored text is.
std::string CutToConfigName(std::string name);

// Looks for "Listora.Ptr" where `programName` (e.g. "Listora") first occurs in `programPath`
// (ignoring case) and returns the last LISTORA_INI value it names, at most 127 characters.
std::optional<std::string> ReadPointerFile(const std::string& programPath, const char* programName);

}  // namespace generator
