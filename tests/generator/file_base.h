// Writes a small Maximus file database (FILES.IDX, FILES.DAT, FILES.DMP) for the page tests: one
// taken record per size, named F0001.ZIP, F0002.ZIP, ... with a short description each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pagetest {

// The name of file number `number` (from 1): F0001.ZIP, F0002.ZIP, ...
std::string FileName(std::size_t number);

void WriteFileBase(const std::string& directory, const std::vector<std::uint32_t>& sizes);

}  // namespace pagetest
