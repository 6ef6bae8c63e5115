// An exclusive advisory lock on a file that is replaced by renames: the
// lock follows each new version, so a second run never finds it free.
#pragma once

#include <string>

namespace engine {

enum class LockResult {
    held,         // this run holds the file
    busy,         // another run holds it
    not_regular,  // the name is not a regular file (or is a link)
    unavailable,  // the file can be neither opened nor created
};

class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Locks the file at path without waiting, creating it empty when it is
    // missing. A file the run replaces is never reached through a link; one
    // written in place (follow_links) may be.
    LockResult acquire(const std::string& path, bool follow_links = false);
    bool held() const { return fd_ >= 0; }

    // Locks fd, a new version about to be renamed over the locked file.
    bool lock_successor(int fd) const;
    // After the rename: fd's lock is now the run's, the old file's is let go.
    void adopt(int fd);

    // Lets the file go; removes it first when the run left it empty.
    void release(bool remove_if_empty);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace engine
