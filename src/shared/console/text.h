// Text helpers shared by all programs: in-place title case and a case-insensitive search.
// Both work on ASCII letters only (platform/ascii.h); bytes 128 to 255 are left as they are.
//
// Results: nothing here fails; a search that finds nothing answers nullopt.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace console {

// Upper-cases the first letter of every run of ASCII letters and lower-cases the rest; any other
// byte ends the run. Returns the same text.
char* TitleCase(char* text);

// Position of the first occurrence of `needle` (non-empty) in `haystack`, comparing ASCII letters
// without regard to case; nullopt when there is none.
std::optional<std::size_t> FindNoCase(std::string_view haystack, std::string_view needle);

}  // namespace console
