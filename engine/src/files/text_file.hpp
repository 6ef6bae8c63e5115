// Reading the engine's own text files (reference lists, rule texts, the
// information file) one whole line at a time.
#pragma once

#include <cstdio>
#include <string>

namespace engine {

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
