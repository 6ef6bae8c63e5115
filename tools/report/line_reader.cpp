#include "line_reader.hpp"

namespace report {

LineReader::LineReader(const std::string& path) : in_(path, std::ios::binary) {}

bool LineReader::next(std::string& line) {
    line.clear();
    cut_ = false;
    std::streambuf* buf = in_.rdbuf();
    if (!in_ || !buf) return false;
    bool any = false;
    for (;;) {
        int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            break;
        }
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxLine)
            line.push_back(static_cast<char>(c));
        else
            cut_ = true;
    }
    if (!line.empty() && line.back() == '\r' && !cut_) line.pop_back();
    return any;
}

}  // namespace report
