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

// Replaces the file at path by one holding bytes: a new file, unique to the
// run, is made in the same directory with the old one's mode and owner,
// written, synced and renamed over it. On failure the old file is untouched,
// nothing is left behind and the errno is returned; 0 on success. A lock
// held on the old file moves to the new one.
int rewrite_file(const std::string& path, std::string_view bytes, FileLock* lock);

// Makes an empty file at path unless something is there; false when it
// cannot be made.
bool create_empty_file(const std::string& path);

}  // namespace engine
