// Opening a file to read, and reading the engine's own text files
// (reference lists, rule texts, the information file) one whole line at a
// time.
#pragma once

#include <cstdio>
#include <string>

namespace engine {

// The file opened with stdio, or null; a directory opens fine with stdio on
// some systems but cannot be read, so it is null too.
FILE* open_for_reading(const std::string& name, const char* mode);

// Reads one line, however long, without its line end (LF, or CR LF); false
// at the end of the file.
inline bool read_text_line(FILE* f, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (c == EOF && line.empty()) return false;
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace engine
