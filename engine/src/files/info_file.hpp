// Sections and keys of an information-format file (also the control file).
#pragma once

#include <list>
#include <string>
#include <string_view>

namespace engine {

class FileLock;

// A file that could be read or made but not read whole, or not rewritten,
// raises a failure (failure.hpp). A file that can be neither read nor made
// is no error: it reads as empty and takes no writes.

// The sections and keys of one file. Each set leaves the tree as reading
// the file, setting the key and writing the file back would leave it, so a
// tree kept in memory and written once gives the bytes that rewriting the
// file on every set gives.
class InfoTree {
public:
    InfoTree() = default;
    // Moved, never copied: the tree keeps a pointer to its last key.
    InfoTree(InfoTree&&) = default;
    InfoTree& operator=(InfoTree&&) = default;
    InfoTree(const InfoTree&) = delete;
    InfoTree& operator=(const InfoTree&) = delete;

    static InfoTree parse(std::string_view bytes);

    // A read puts each item it reads first and a write starts from the
    // front, so every set reverses the order of the sections and of each
    // section's keys, then puts a new section or key first.
    void set(const char* section, const char* key, const char* value);
    // The value as a read finds it, cut to 31 characters; empty when absent.
    std::string get(const char* section, const char* key) const;
    std::string text() const;

private:
    struct Key {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::list<Key> keys;
    };
    // Every list is held the other way round while reversed_ is set, so a
    // set turns them all round by flipping it.
    std::list<Section> sections_;
    bool reversed_ = false;
    bool raw_values_ = false;  // as read: not yet through a write
    bool names_repeat_ = false;  // a name read twice from the file, in one list
    Key* last_entry_ = nullptr;
    std::string last_section_, last_key_;
};

// What an information-file operation finds at path: usable is false when
// the file can be neither read nor made, so it takes no writes.
struct InfoOnDisk {
    InfoTree tree;
    bool usable = false;
};
// Reads the file whole; a missing file is made empty, as a first rewrite
// would. Raises a failure for one that is there but cannot be read.
InfoOnDisk info_load(const std::string& path);
// Replaces the file whole, never in place; raises a failure when it cannot.
void info_save(const std::string& path, const InfoTree& tree, FileLock* lock);

// One key read or set in the file at path, the file read and rewritten whole.
// lock: held on the file at path, and moved to each new version of it.
int info_set(const char* section, const char* key, const char* value, const std::string& path,
             FileLock* lock = nullptr);
std::string info_get(const char* section, const char* key, const std::string& path);

}  // namespace engine
