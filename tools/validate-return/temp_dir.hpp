// A private directory for one run, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

#include "interrupt.hpp"

namespace vr {

class TempDir {
public:
    // Named after this process, so that a later run can tell it was left
    // by a run that was killed. Throws std::system_error when no directory
    // can be made.
    explicit TempDir(Interrupt& interrupt);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    Interrupt& interrupt_;
    std::filesystem::path path_;
};

// Removes a folder and everything in it, trying again after a failure
// that may pass (memory, say); false when something is left.
bool remove_tree(const char* dir) noexcept;

// Removes the folders in dir named prefix, a process id, a dot and more,
// that this user owns and whose process is gone (killed, so it could not
// remove its own).
void remove_orphans(const std::filesystem::path& dir, const std::string& prefix);

// The same for the temporary folders of runs.
void remove_orphaned_temp_dirs();

}  // namespace vr
