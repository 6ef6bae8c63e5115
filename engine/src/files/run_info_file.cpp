#include "files/run_info_file.hpp"

#include "failure.hpp"

namespace engine {

void RunInfoFile::set(const char* section, const char* key, const char* value) {
    if (path_.empty()) return;
    tree_.set(section, key, value);
    changed_ = true;
}

void RunInfoFile::save() {
    if (!changed_ || path_.empty()) return;
    changed_ = false;
    pace_.restart();
    try {
        // The file is looked at as each rewrite would have read it.
        if (!info_load(path_).usable) return;
        std::string text = tree_.text();
        if (rewrite_file(next_, path_, text, &lock_) != 0) raise_failure(FailureKind::cannot_write, path_);
        saved_.swap(text);
    } catch (...) {
        // Back to what the file holds; with no memory for that, nothing
        // more is written.
        try {
            tree_ = InfoTree::parse(saved_);
        } catch (...) {
            path_.clear();
        }
        throw;
    }
}

void RunInfoFile::save_if_possible() noexcept {
    try {
        save();
    } catch (...) {
    }
}

void RunInfoFile::release() {
    next_.discard();
    lock_.release(true);
}

}  // namespace engine
