/*
 * Gives the fuzz targets file helpers around one scratch folder, created by the first ScratchDir
 * call and deleted by an exit handler. Failed checks end in abort, which runs no exit handlers, so
 * the folder then stays on disk.
 */
#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fuzz {

namespace {

std::string MakeScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "listora-fuzz-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs this writable buffer, which
  // afterwards holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

void RemoveScratchDir() {
  // With an error code the removal reports failure without throwing a filesystem error out of an
  // exit handler.
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
}

}  // namespace

const std::string& ScratchDir() {
  // Never destroyed: the removal at exit still needs the name.
  static const std::string* dir = [] {
    auto* made = new std::string(MakeScratchDir());
    std::atexit(RemoveScratchDir);
    return made;
  }();
  return *dir;
}

std::string ScratchPath(std::string_view name) { return ScratchDir() + "/" + std::string(name); }

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  FUZZ_CHECK(out.good());
}

std::uintmax_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

void SilenceStandardOutput() {
  std::fflush(stdout);
  FUZZ_CHECK(std::freopen("/dev/null", "w", stdout) != nullptr);
}

void Fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzz
