// Sections and keys of an information-format file (also the control file).
#include "files/info_file.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "char_class.hpp"
#include "failure.hpp"
#include "files/file_rewrite.hpp"

namespace engine {

namespace {

constexpr size_t kInfoGetMax = 31;

// A value never spans lines, whatever it was given.
void one_line(std::string& text) {
    // A value set on every line is long and holds a few line feeds at most.
    char* const begin = text.data();
    char* const end = begin + text.size();
    for (const char c : {'\n', '\r'})
        for (char* p = begin; (p = static_cast<char*>(std::memchr(p, c, static_cast<size_t>(end - p)))) != nullptr;)
            *p++ = ' ';
}

// Walks a list in the file's order (forwards) or in a read's (backwards),
// whichever way round it is held.
template <typename List, typename Visit>
bool walk(List& list, bool backwards, Visit visit) {
    if (backwards) {
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (visit(*it)) return true;
    } else {
        for (auto& item : list)
            if (visit(item)) return true;
    }
    return false;
}

// Puts item first in the order a list is read in from now on.
template <typename List, typename Item>
auto& put_first(List& list, bool held_reversed, Item&& item) {
    if (held_reversed) {
        list.push_back(std::forward<Item>(item));
        return list.back();
    }
    list.push_front(std::forward<Item>(item));
    return list.front();
}

std::string lowered(std::string text) {
    for (char& c : text) c = lower_char(c);
    return text;
}

// Sorts names.
bool any_repeated(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

}  // namespace

InfoTree InfoTree::parse(std::string_view bytes) {
    InfoTree tree;
    tree.raw_values_ = true;
    std::list<Section>& sections = tree.sections_;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        size_t stop = end == std::string_view::npos ? bytes.size() : end;
        // A carriage return before the line feed is part of the line end.
        if (end != std::string_view::npos && stop > pos && bytes[stop - 1] == '\r') --stop;
        std::string_view line = bytes.substr(pos, stop - pos);
        pos = next;
        if (!line.empty() && line[0] == '[') {
            size_t close = line.find(']');
            if (close != std::string_view::npos) {
                sections.push_back(Section{std::string(line.substr(1, close - 1)), {}});
                continue;
            }
        }
        if (sections.empty()) continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        sections.back().keys.push_back(Key{std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
    }
    // A file may hold a name twice, which the tree's own sets never do.
    std::vector<std::string> names;
    for (const Section& s : sections) names.push_back(lowered(s.name));
    tree.names_repeat_ = any_repeated(names);
    for (const Section& s : sections) {
        if (tree.names_repeat_) break;
        names.clear();
        for (const Key& k : s.keys) names.push_back(lowered(k.key));
        tree.names_repeat_ = any_repeated(names);
    }
    return tree;
}

void InfoTree::set(const char* section, const char* key, const char* value) {
    if (raw_values_) {
        // Written once, every value is on one line.
        for (Section& s : sections_)
            for (Key& k : s.keys) one_line(k.value);
        raw_values_ = false;
    }
    // Read back in, the file's order turns round; the new order is the
    // held one walked the other way.
    reversed_ = !reversed_;
    // The key set last, set again: with every name once in the tree, it is
    // still the one a search finds, whichever way round the lists are.
    if (last_entry_ && !names_repeat_ && last_key_ == key && last_section_ == section) {
        last_entry_->value = value ? value : "";
        one_line(last_entry_->value);
        return;
    }
    const bool backwards = reversed_;
    Section* found = nullptr;
    walk(sections_, backwards, [&](Section& s) {
        if (!same_ignoring_case(s.name, section)) return false;
        found = &s;
        return true;
    });
    if (!found) found = &put_first(sections_, backwards, Section{section, {}});
    Key* entry = nullptr;
    walk(found->keys, backwards, [&](Key& k) {
        if (!same_ignoring_case(k.key, key)) return false;
        entry = &k;
        return true;
    });
    if (!entry) entry = &put_first(found->keys, backwards, Key{key, {}});
    entry->value = value ? value : "";
    one_line(entry->value);
    last_entry_ = entry;
    last_section_ = section;
    last_key_ = key;
}

std::string InfoTree::get(const char* section, const char* key) const {
    // A read puts the last of the file first.
    std::string result;
    walk(sections_, !reversed_, [&](const Section& s) {
        if (!same_ignoring_case(s.name, section)) return false;
        walk(s.keys, !reversed_, [&](const Key& k) {
            if (!same_ignoring_case(k.key, key)) return false;
            result = k.value.substr(0, kInfoGetMax);
            return true;
        });
        return true;
    });
    return result;
}

std::string InfoTree::text() const {
    std::string text;
    walk(sections_, reversed_, [&](const Section& section) {
        text += '[';
        text += section.name;
        text += "]\n";
        walk(section.keys, reversed_, [&](const Key& key) {
            text += key.key;
            text += '=';
            for (char c : key.value) text += c == '\r' || c == '\n' ? ' ' : c;
            text += '\n';
            return false;
        });
        text += '\n';
        return false;
    });
    return text;
}

InfoOnDisk info_load(const std::string& path) {
    InfoOnDisk on_disk;
    if (path.empty()) return on_disk;
    std::string bytes;
    switch (read_whole_file(path, bytes)) {
        case ReadOutcome::read:
            break;
        case ReadOutcome::missing:
            if (!create_empty_file(path)) return on_disk;
            break;
        case ReadOutcome::unreadable:
            return on_disk;
        case ReadOutcome::not_regular:
            raise_failure(FailureKind::not_regular, path);
        case ReadOutcome::failed:
            raise_failure(FailureKind::cannot_read_info, path);
    }
    on_disk.usable = true;
    on_disk.tree = InfoTree::parse(bytes);
    return on_disk;
}

void info_save(const std::string& path, const InfoTree& tree, FileLock* lock) {
    if (rewrite_file(path, tree.text(), lock) != 0) raise_failure(FailureKind::cannot_write, path);
}

int info_set(const char* section, const char* key, const char* value, const std::string& path, FileLock* lock) {
    InfoOnDisk file = info_load(path);
    if (!file.usable) return 1;
    file.tree.set(section, key, value);
    info_save(path, file.tree, lock);
    return 1;
}

std::string info_get(const char* section, const char* key, const std::string& path) {
    return info_load(path).tree.get(section, key);
}

}  // namespace engine
