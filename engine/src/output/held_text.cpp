#include "output/held_text.hpp"

namespace engine {

namespace {

// Large enough that a file's worth of messages is a few hundred writes.
constexpr size_t kHeldMost = 64 * 1024;

}  // namespace

HeldText::HeldText(FILE* to) : to_(to) {
    text_.reserve(kHeldMost + 1024);
}

void HeldText::append(const char* text, size_t length) {
    text_.append(text, length);
    if (text_.size() >= kHeldMost) flush();
}

void HeldText::flush() {
    if (text_.empty()) return;
    if (to_) std::fwrite(text_.data(), 1, text_.size(), to_);
    text_.clear();
    pace_.restart();
}

}  // namespace engine
