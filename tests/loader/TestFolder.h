// A fresh temporary folder named after the running test, for tests that write files.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace loader_tests {

inline std::filesystem::path FreshTestFolder(const char* prefix) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      (std::string(prefix) + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace loader_tests
