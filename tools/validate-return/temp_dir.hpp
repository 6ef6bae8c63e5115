// A private directory for one run, removed with everything in it.
#pragma once

#include <filesystem>

namespace vr {

class TempDir {
public:
    TempDir();  // throws std::system_error when no directory can be made
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vr
