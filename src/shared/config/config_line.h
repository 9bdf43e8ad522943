// Inside the configuration reader: one configuration line split into its tokens, and the key
// handlers the reader's loop hands it to. Not for use outside src/shared/config.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/ascii.h"
#include "shared/config/settings.h"
#include "shared/console/report.h"

namespace config::detail {

// One line as read: the unchanged text and its first three tokens. Tokens are separated by spaces,
// tabs, "=", CR and LF; a missing token is empty.
struct ConfigLine {
  const char* raw = "";
  std::string_view key;     // token 1
  std::string_view value;   // token 2
  std::string_view second;  // token 3
};

ConfigLine SplitLine(const char* raw);

// Stores a value in a text field of the given capacity (NUL included). A longer value is cut to
// the capacity: the record's sizes are binding and a cut value beats a rejected line.
void CopyCut(char* field, std::size_t capacity, std::string_view value);

// Handles the line when its key is a single-valued key (texts, boolean flags including
// CHARALLOWHIBIT, MAPDRIVE, MAXAREAFILES, the counts FEEDDAYS, FEEDMAX, CONTENTSSECONDS,
// CONTENTSOTHERSECONDS, CONTENTSREADERS, GENERATORTHREADS and SEARCHWORKLIMIT); false for any
// other key. A value
// taken otherwise than written goes into the report.
bool ApplySingleKey(const ConfigLine& line, Settings& settings, console::Report& report);

// Handles the line when its key is a template list, TEMPLATEVAR, SITE or CHARMAPnn key; false for
// any other key.
bool ApplyListKey(const ConfigLine& line, Settings& settings);

}  // namespace config::detail
