/*
 * Serves the lines handed back from memory first, and turns to the reader once they are used up.
 */
#include "input/line_source.hpp"

#include <cstring>
#include <utility>

namespace engine {

bool LineSource::next(char* dest, uint32_t max, LineRead& out) {
    if (next_back_ == back_.size()) return reader_.next(dest, max, out);
    out = back_.reads[next_back_];
    const uint32_t n = out.length < max ? out.length : max;
    if (n != 0) std::memcpy(dest, back_.text.data() + back_.offsets[next_back_], n);
    out.length = n;
    if (++next_back_ == back_.size()) {
        back_.text.clear();
        back_.reads.clear();
        back_.offsets.clear();
        next_back_ = 0;
    }
    return true;
}

void LineSource::hand_back(LineBatch&& lines) {
    // Lines still waiting go behind the new ones: with C left, handing back A and B gives A, B, C.
    for (size_t k = next_back_; k < back_.size(); ++k) lines.add(back_.text.data() + back_.offsets[k], back_.reads[k]);
    back_ = std::move(lines);
    next_back_ = 0;
}

}  // namespace engine
