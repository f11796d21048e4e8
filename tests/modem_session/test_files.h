// Temporary folders and whole-file reads for the session tests, in portable C++.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_files {

// Owns its folder and deletes it with everything inside at the end of its life. Pass it by
// reference, since a copy would delete the same folder.
class TempDir {
  public:
    TempDir() {
        // The counter separates folders made within one clock tick of the same process.
        static std::atomic<int> counter{0};
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() /
                ("session-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Taking the error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    std::string Path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

inline bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

inline std::string Read(const std::string& path) {
    // Binary mode keeps carriage returns for exact comparisons. A file that cannot be opened reads
    // as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace test_files
