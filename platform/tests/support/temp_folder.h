// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 the authors of the KOLDAR package
// The tests' temporary folders: a new empty folder under /tmp, removed with everything in
// it at the end. The prefix begins the folder's name, so that one left behind by a test
// that crashed tells whose it was.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <system_error>

namespace test_support {

struct TempFolder {
  explicit TempFolder(const std::string& prefix = "koldar_test_") : path(make(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }

  const std::string path;  // empty when the folder could not be made

 private:
  static std::string make(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
};

// The fixture: a folder for each test. With enter, the test runs with the folder as its
// current directory (for code that reads and writes there), and the former one comes
// back at the end.
class TempFolderTest : public ::testing::Test {
 protected:
  explicit TempFolderTest(const std::string& prefix = "koldar_test_", bool enter = false)
      : folder_(prefix), dir(folder_.path), enter_(enter) {}

  void SetUp() override {
    ASSERT_FALSE(dir.empty()) << "no temporary folder";
    if (enter_) {
      old_ = std::filesystem::current_path();
      std::filesystem::current_path(dir);
    }
  }
  void TearDown() override {
    if (!old_.empty()) std::filesystem::current_path(old_);
  }

  std::string path(const std::string& name) const { return folder_ / name; }
  // A file of the folder made with these bytes, and the bytes of one (empty when missing).
  void put(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  TempFolder folder_;

 protected:
  const std::string dir;

 private:
  bool enter_;
  std::filesystem::path old_;
};

}  // namespace test_support
