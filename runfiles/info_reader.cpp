/*
 * Turns the text of an information file into sections kept in file order, each with its own keys.
 * Parsing keeps duplicates as they come. The lookup settles them by searching from the back.
 */
#include "info_reader.hpp"

#include <cctype>

namespace runfiles {

bool iequals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t stop = end;
        // An empty line has no last character to test; without the comparison this would look
        // before its start.
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

InfoFile InfoFile::parse(const std::string& text) {
    InfoFile file;
    for (const std::string& line : split_lines(text)) {
        std::size_t close = line.find(']');
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            file.sections_.push_back({line.substr(1, close - 1), {}});
            continue;
        }
        // The first "=" splits the line, so "A=b=c" gives key "A" and value "b=c". Blanks on
        // either side stay.
        std::size_t eq = line.find('=');
        if (file.sections_.empty() || eq == std::string::npos) continue;
        file.sections_.back().keys.push_back({line.substr(0, eq), line.substr(eq + 1)});
    }
    return file;
}

std::optional<std::string> InfoFile::get(const std::string& section, const std::string& key) const {
    for (auto s = sections_.rbegin(); s != sections_.rend(); ++s) {
        if (!iequals(s->name, section)) continue;
        for (auto k = s->keys.rbegin(); k != s->keys.rend(); ++k) {
            if (iequals(k->key, key)) return k->value;
        }
        // The last section of that name decides alone: a key it lacks is not sought in an earlier
        // one.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace runfiles
