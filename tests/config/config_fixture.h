// Test fixture for the configuration reader: each test runs in a fresh temporary directory (the
// current directory while it runs, since INCLUDE names are relative to it) and sees what the
// reader reports, which it never prints itself.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "shared/config/config.h"
#include "shared/console/report.h"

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

  // Reads the file into settings_ and expects nothing on standard output or standard error: the
  // reader reports into report_. `printed` gets what a program writes of the report: for `fd` 1
  // its messages as the console shows them, for 2 its lines on the diagnostic stream.
  int ReadCapturing(const char* name, std::string& printed, int fd = 1) {
    std::fflush(stdout);
    const char* captureName = "captured-output.txt";
    int capture = ::open(captureName, O_CREAT | O_TRUNC | O_RDWR, 0600);
    int savedOut = ::dup(1), savedErr = ::dup(2);
    ::dup2(capture, 1);
    ::dup2(capture, 2);
    report_ = console::Report{};
    int result = config::ReadConfig(names_, name, settings_, report_);
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(capture);
    std::ifstream in(captureName, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, "") << name << ": a reader prints nothing";
    std::filesystem::remove(captureName);
    printed.clear();
    if (fd == 1) {
      printed = report_.Messages();
    } else {
      console::DiagnoseReport(report_, [&printed](std::string_view line) { printed += line; });
    }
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

  platform::FolderNames names_;
  console::Report report_;
  config::Settings settings_;
  std::filesystem::path previous_;
  std::filesystem::path dir_;
};

}  // namespace config_test
