// Whole-file reading and atomic whole-file rewriting for the information
// and control files.
#pragma once

#include <string>
#include <string_view>

namespace engine {

class FileLock;

enum class ReadOutcome {
    read,         // bytes holds the whole file
    missing,      // no such file
    not_regular,  // a FIFO, device, directory...: not read at all
    unreadable,   // its permissions refuse it
    failed,       // it could not be opened or read whole: bytes is not the file
};

ReadOutcome read_whole_file(const std::string& path, std::string& bytes);

// The new version of a file: made beside it, unique to the run, with no
// link followed, then written, synced and renamed over it, or removed.
class NewVersion {
public:
    NewVersion() = default;
    NewVersion(const NewVersion&) = delete;
    NewVersion& operator=(const NewVersion&) = delete;
    ~NewVersion() { discard(); }

    // Makes the new file for path; 0, or the errno. Made early, it shows
    // that the file can be replaced before anything else is written.
    int make(const std::string& path);
    bool made() const { return made_; }
    // Fills it with bytes, gives it the old file's mode and owner and puts
    // it in the old one's place. On failure the old file is untouched and
    // nothing is left behind; either way the version is used up. 0, or
    // the errno. A lock held on the old file moves to the new one.
    int replace(std::string_view bytes, FileLock* lock);
    void discard();

private:
    int fail();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool made_ = false;
};

// Replaces the file at path by one holding bytes, through a new version
// (version, when one is made already); 0, or the errno.
int rewrite_file(const std::string& path, std::string_view bytes, FileLock* lock);
int rewrite_file(NewVersion& version, const std::string& path, std::string_view bytes, FileLock* lock);

// Makes an empty file at path unless something is there; false when it
// cannot be made.
bool create_empty_file(const std::string& path);

}  // namespace engine
