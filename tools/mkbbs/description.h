// The text description of a BBS that mkbbs turns into a Maximus file base. One entry per line,
// fields separated by "|"; the format is documented at the top of examples/sample-bbs.txt.
#pragma once

#include <string>

#include "mkbbs/writer.h"

namespace mkbbs {

// Parses the whole description text into `bbs`. Returns 0, or the number of the first line that
// is not understood (its reason in `error`).
[[nodiscard]] int ParseDescription(const std::string& text, Bbs& bbs, std::string& error);

}  // namespace mkbbs
