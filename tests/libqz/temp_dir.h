// A test fixture that runs each test in a fresh temporary working directory, because the
// image library writes its debug log and image files to the current directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDirTest : public ::testing::Test {
  protected:
    // SetUp saves the current directory so TearDown can return to it. mkdtemp replaces the six X's
    // in place, which is why the pattern is a mutable string. If mkdtemp fails, the ASSERT ends
    // SetUp before the working directory is changed.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::string pattern = (std::filesystem::temp_directory_path() / "lqztest.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    // TearDown returns to the saved directory before deleting the temporary tree. The error_code
    // overload of remove_all keeps a failed removal from throwing.
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A file that is missing or cannot be opened reads as an empty result, because the failed
    // stream yields an empty iterator range.
    static std::vector<unsigned char> ReadFile(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::string ReadText(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }

  private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};
