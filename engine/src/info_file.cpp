// Sections and keys of an information-format file (also the control file).
// Every call reads the whole file and, for info_set, rewrites it whole.
#include "info_file.hpp"

#include <cstdio>
#include <list>
#include <string>

#include "char_class.hpp"
#include "text_file.hpp"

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

// Opened for update, created when missing; never truncates an existing file.
InfoTree info_load(const std::string& path) {
    InfoTree tree;
    if (path.empty()) return tree;
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) f = std::fopen(path.c_str(), "a+b");
    if (!f) return tree;
    tree.usable = true;
    std::string line;
    while (read_text_line(f, line)) add_line(tree, line);
    std::fclose(f);
    return tree;
}

// A value never spans lines, whatever it was given.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return text;
}

bool write_tree(FILE* f, const InfoTree& tree) {
    for (const InfoSection& section : tree.sections) {
        std::fprintf(f, "[%s]\n", section.name.c_str());
        for (const InfoKey& key : section.keys)
            std::fprintf(f, "%s=%s\n", key.key.c_str(), one_line(key.value).c_str());
        std::fputs("\n", f);
    }
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

// Written beside the file and renamed over it, so an interrupted rewrite
// never leaves half a file. Where no file can be made beside it, the file
// is rewritten in place rather than losing the update.
void info_save(const std::string& path, const InfoTree& tree) {
    if (!tree.usable) return;
    std::string temp = path + ".new";
    if (FILE* f = std::fopen(temp.c_str(), "w")) {
        if (write_tree(f, tree) && std::rename(temp.c_str(), path.c_str()) == 0) return;
        std::remove(temp.c_str());
    }
    if (FILE* f = std::fopen(path.c_str(), "w")) write_tree(f, tree);
}

}  // namespace

int info_set(const char* section, const char* key, const char* value, const std::string& path) {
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
    info_save(path, tree);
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
