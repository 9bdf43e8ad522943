// Generated file bases for benchmarks and robustness tests: many areas of believable files, with
// a skewed vocabulary, long descriptions, 8-bit and HTML special characters, repeated words, and
// offline and deleted records. The same seed always gives the same bytes.
#pragma once

#include <cstdint>

#include "mkbbs/writer.h"

namespace mkbbs {

// The areas of a generated BBS (without their files) in MAXPATH C:\MAX, paths relative to it.
Bbs GenerateAreas(int areaCount, std::uint64_t seed);
// Fills the files of area `areaNumber` of a generated BBS with `fileCount` files.
void GenerateFiles(AreaSpec& area, int areaNumber, int fileCount, std::uint64_t seed);

}  // namespace mkbbs
