#include "output/held_text.hpp"

#include <cstdarg>

namespace engine {

namespace {

// Large enough that a file's worth of messages is a few hundred writes.
constexpr size_t kHeldMost = 64 * 1024;

}  // namespace

HeldText::HeldText(FILE* to) : to_(to) {
    text_.reserve(kHeldMost + 1024);
}

void HeldText::add(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        text_.append(small, static_cast<size_t>(n));
    } else if (n > 0) {
        // A name of any length: formatted in place, at the end.
        const size_t at = text_.size();
        text_.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(text_.data() + at, static_cast<size_t>(n) + 1, format, again);
        text_.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
    if (text_.size() >= kHeldMost) flush();
}

void HeldText::flush() {
    if (text_.empty()) return;
    if (to_) std::fwrite(text_.data(), 1, text_.size(), to_);
    text_.clear();
    pace_.restart();
}

}  // namespace engine
