// Console text written while lines are read, held and written out in
// blocks: a line's message costs no system call of its own.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "pace.hpp"

namespace engine {

class HeldText {
public:
    explicit HeldText(FILE* to);
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;

    void append(const char* text, size_t length);
    // Writes the text out once a second; anything else written to the same
    // stream must flush first, so the stream keeps its order.
    void flush_if_due() {
        if (!text_.empty() && pace_.due()) flush();
    }
    void flush();

private:
    FILE* to_;
    std::string text_;
    Pace pace_;
};

}  // namespace engine
