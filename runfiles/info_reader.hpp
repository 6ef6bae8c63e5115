// Reads an information file: "[Section]" lines followed by key=value lines.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace runfiles {

struct InfoKey {
    std::string key, value;
};
struct InfoSection {
    std::string name;
    std::vector<InfoKey> keys;
};

class InfoFile {
public:
    // Parses the text of a file; lines before the first section and lines
    // without "=" carry nothing, as for the programs that write it.
    static InfoFile parse(const std::string& text);

    // The programs' own lookup: case-insensitive, and a later section or key
    // of the same name hides an earlier one.
    std::optional<std::string> get(const std::string& section, const std::string& key) const;

    const std::vector<InfoSection>& sections() const { return sections_; }

private:
    std::vector<InfoSection> sections_;
};

// Splits text into lines; a carriage return before a line feed is dropped.
std::vector<std::string> split_lines(const std::string& text);

bool iequals(const std::string& a, const std::string& b);

}  // namespace runfiles
