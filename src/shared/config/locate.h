// Where a program finds its configuration file: the environment variable LISTORA_INI, else the
// file that the pointer file Listora.Ptr beside the program names (for installations where the
// environment cannot be set), else a default name. Every program finds it by LocateConfig; each
// names itself, its default, and which of the names it takes.
//
// Results: a name, or nullopt when no source gives one that the program takes.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shared/config/settings.h"
#include "shared/console/report.h"

namespace config {

inline constexpr int kConfigNameLength = 127;
inline constexpr char kConfigFileName[] = "Listora.Ini";
inline constexpr char kPointerFileName[] = "Listora.Ptr";

// Where a configuration name came from, in the order the sources are asked.
enum ConfigSource { kFromEnvironment, kFromPointerFile, kFromDefault };

struct ConfigName {
  ConfigSource source;
  std::string name;
};

// A configuration file name as a program keeps it: at most 127 characters, a longer one cut, as
// every stored text is.
std::string CutToConfigName(std::string name);

// Looks for "Listora.Ptr" where `programName` (e.g. "Listora") first occurs in `programPath`
// (ignoring case) and returns the last LISTORA_INI value it names, at most 127 characters.
std::optional<std::string> ReadPointerFile(platform::FolderNames& names,
                                           const std::string& programPath, const char* programName);

// Offers the configuration names to `accept` in turn, and returns the first one it accepts, or
// nothing: LISTORA_INI as set (an empty value counts as set), then the pointer file's name (for
// the running program, found through `argv0`, and `programName`), then `defaultName`. A source is
// only asked once the one before it was refused, so a program that takes the first name never
// reads a pointer file it does not need.
std::optional<ConfigName> LocateConfig(platform::FolderNames& names, const char* argv0,
                                       const char* programName, const char* defaultName,
                                       const std::function<bool(const ConfigName&)>& accept);

// The first name LocateConfig offers whose file reads completely into `settings`. Each try starts
// from the defaults, so nothing of a file that failed half-way is kept. False when no file
// reads; `report` then holds what each try reported, and its failure the last open that failed.
[[nodiscard]] bool ReadLocatedConfig(platform::FolderNames& names, const char* argv0,
                                     const char* programName, const char* defaultName,
                                     Settings& settings, console::Report& report);

}  // namespace config
