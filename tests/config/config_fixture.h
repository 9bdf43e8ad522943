// Test fixture for the configuration reader: each test runs in a fresh temporary directory (the
// current directory while it runs, since INCLUDE names are relative to it) and can capture what the
// reader prints on standard output.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "shared/config/config.h"

namespace config_test {

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "listora-config-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    config::LoadDefaults(settings_);
  }

  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes the bytes exactly as given (no line end conversion).
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
  }

  // Reads the file into settings_ with standard output (or the stream `fd`) sent to `printed`.
  int ReadCapturing(const char* name, std::string& printed, int fd = 1) {
    std::fflush(stdout);
    const char* captureName = "captured-stdout.txt";
    int capture = ::open(captureName, O_CREAT | O_TRUNC | O_RDWR, 0600);
    int saved = ::dup(fd);
    ::dup2(capture, fd);
    int result = config::ReadConfig(name, settings_);
    std::fflush(stdout);
    ::dup2(saved, fd);
    ::close(saved);
    ::close(capture);
    std::ifstream in(captureName, std::ios::binary);
    printed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::filesystem::remove(captureName);
    return result;
  }

  // Reads the file and expects it to print nothing.
  int Read(const char* name) {
    std::string printed;
    int result = ReadCapturing(name, printed);
    EXPECT_EQ(printed, "") << name;
    return result;
  }

  // Writes "[LISTORA]" followed by the body, reads it and expects success.
  void ReadBody(const std::string& body) {
    Write("listora.cfg", "[LISTORA]\n" + body);
    ASSERT_EQ(Read("listora.cfg"), 1) << body;
  }

  config::Settings settings_;
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace config_test
