// Shared by the fuzz targets: one scratch folder per process for the files a target writes from
// its input, and the check that ends the run when a target sees a result it must never see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// A folder of this process's own, made at the first call and removed when the process exits.
const std::string& ScratchDir();
// The path of `name` inside the scratch folder.
std::string ScratchPath(std::string_view name);
// Writes the bytes as the whole content of the file, replacing what was there.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// Length of the file in bytes.
std::uintmax_t FileSize(const std::string& path);
// Sends standard output to nowhere: the readers under test report damage on it, and at
// thousands of inputs a second that would drown the fuzzer's own report.
void SilenceStandardOutput();

// Prints where and what failed, then aborts, so that the fuzzer keeps the input.
[[noreturn]] void Fail(const char* file, int line, const char* condition);

}  // namespace fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::fuzz::Fail(__FILE__, __LINE__, #condition))
