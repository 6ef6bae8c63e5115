// Sections and keys of an information-format file (also the control file).
// Every call reads the whole file and, for info_set, rewrites it whole.
#include "files/info_file.hpp"

#include <cstdio>
#include <list>
#include <string>

#include "char_class.hpp"
#include "failure.hpp"
#include "files/file_rewrite.hpp"

namespace engine {

namespace {

constexpr size_t kInfoGetMax = 31;

struct InfoKey {
    std::string key;
    std::string value;
};

struct InfoSection {
    std::string name;
    std::list<InfoKey> keys;
};

// Items read are put at the front and written from the front, so every
// rewrite reverses the file's order; a list keeps that exact.
struct InfoTree {
    std::list<InfoSection> sections;
    bool usable = false;  // the file could be opened or created
};

void add_line(InfoTree& tree, const std::string& line) {
    if (!line.empty() && line[0] == '[') {
        size_t close = line.find(']');
        if (close != std::string::npos) {
            tree.sections.push_front(InfoSection{line.substr(1, close - 1), {}});
            return;
        }
    }
    if (tree.sections.empty()) return;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    tree.sections.front().keys.push_front(InfoKey{line.substr(0, eq), line.substr(eq + 1)});
}

// Read whole; a missing file is made empty, as a first rewrite would.
InfoTree info_load(const std::string& path) {
    InfoTree tree;
    if (path.empty()) return tree;
    std::string bytes;
    switch (read_whole_file(path, bytes)) {
        case ReadOutcome::read:
            break;
        case ReadOutcome::missing:
            if (!create_empty_file(path)) return tree;
            break;
        case ReadOutcome::unreadable:
            return tree;
        case ReadOutcome::not_regular:
            raise_failure(FailureKind::not_regular, path);
        case ReadOutcome::failed:
            raise_failure(FailureKind::cannot_read_info, path);
    }
    tree.usable = true;
    size_t pos = 0;
    std::string line;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        size_t stop = end == std::string::npos ? bytes.size() : end;
        // A carriage return before the line feed is part of the line end.
        if (end != std::string::npos && stop > pos && bytes[stop - 1] == '\r') --stop;
        line.assign(bytes, pos, stop - pos);
        add_line(tree, line);
        pos = next;
    }
    return tree;
}

// A value never spans lines, whatever it was given.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

std::string tree_text(const InfoTree& tree) {
    std::string text;
    for (const InfoSection& section : tree.sections) {
        text += '[';
        text += section.name;
        text += "]\n";
        for (const InfoKey& key : section.keys) {
            text += key.key;
            text += '=';
            text += one_line(key.value);
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

// Never in place: a failed rewrite leaves the file as it was.
void info_save(const std::string& path, const InfoTree& tree, FileLock* lock) {
    if (!tree.usable) return;
    if (rewrite_file(path, tree_text(tree), lock) != 0) raise_failure(FailureKind::cannot_write, path);
}

}  // namespace

int info_set(const char* section, const char* key, const char* value, const std::string& path, FileLock* lock) {
    InfoTree tree = info_load(path);
    InfoSection* found = nullptr;
    for (InfoSection& s : tree.sections) {
        if (same_ignoring_case(s.name, section)) {
            found = &s;
            break;
        }
    }
    if (!found) {
        tree.sections.push_front(InfoSection{section, {}});
        found = &tree.sections.front();
    }
    InfoKey* entry = nullptr;
    for (InfoKey& k : found->keys) {
        if (same_ignoring_case(k.key, key)) {
            entry = &k;
            break;
        }
    }
    if (!entry) {
        found->keys.push_front(InfoKey{key, {}});
        entry = &found->keys.front();
    }
    entry->value = value ? value : "";
    info_save(path, tree, lock);
    return 1;
}

std::string info_get(const char* section, const char* key, const std::string& path) {
    InfoTree tree = info_load(path);
    for (const InfoSection& s : tree.sections) {
        if (!same_ignoring_case(s.name, section)) continue;
        for (const InfoKey& k : s.keys)
            if (same_ignoring_case(k.key, key)) return k.value.substr(0, kInfoGetMax);
        return {};
    }
    return {};
}

}  // namespace engine
