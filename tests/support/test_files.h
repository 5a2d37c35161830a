// A temporary folder for one test, removed with everything in it, and files
// read whole as bytes: what the end-to-end and the writer's tests share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace test_support {

// A fresh folder under the temporary directory (the working folder, ".", if
// none can be made), removed with its files when the object goes away.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "glim-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        path_ = made != nullptr ? std::string(made) : std::string(".");
    }
    ~TempDir() {
        if (path_ == ".") return;
        std::error_code ignored;
        // Read-only leftovers must not stop the removal.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }
    [[nodiscard]] std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The file's bytes; none when it cannot be read.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace test_support
