// The run's information file: every key is set in a copy kept in memory,
// and the whole file is written at checkpoints (the end of start-up, at
// most once a second while lines are read, and before the run ends), each
// time by an atomic rewrite, so a run killed at any moment leaves a whole
// old or new version.
#pragma once

#include <string>

#include "files/file_lock.hpp"
#include "files/file_rewrite.hpp"
#include "files/info_file.hpp"
#include "pace.hpp"

namespace engine {

class RunInfoFile {
public:
    // Named by open_run_files; an empty name records nothing.
    void name(std::string path) { path_ = std::move(path); }
    const std::string& path() const { return path_; }
    FileLock& lock() { return lock_; }

    // Makes the file's next version now, so that a file which cannot be
    // replaced is found before any output is touched; 0, or the errno.
    int prepare_replacement() { return next_.make(path_); }
    // The file holds what an earlier run left, which the first write replaces.
    void replace_stale() { changed_ = true; }

    void set(const char* section, const char* key, const char* value);
    bool changed() const { return changed_; }

    // Writes the file when it has changed since the last write; raises a
    // failure when it cannot. The keys set since the last write are
    // then lost, as each rewrite of the file would have lost its own.
    void save();
    // In the line loop: saves at most once a second.
    void save_if_due() {
        if (changed_ && pace_.due()) save();
    }
    // For a run that is failing already: a file that cannot be written is
    // left as it is.
    void save_if_possible() noexcept;
    // Lets the file go; a run that wrote no key leaves no file.
    void release();

private:
    std::string path_;
    FileLock lock_;
    NewVersion next_;
    InfoTree tree_;
    std::string saved_;  // the file's text as last written
    bool changed_ = false;
    Pace pace_;
};

}  // namespace engine
