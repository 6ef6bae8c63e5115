// A growing byte buffer for output made ahead of its write, with the few
// conversions the error lines use: zero-padded decimals and texts padded
// to a width, each exactly as the printf conversion of the same name.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace engine {

class OutBytes {
public:
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    const char* data() const { return bytes_.data(); }
    std::string_view view() const { return {bytes_.data(), size_}; }
    void truncate(size_t size) { size_ = size < size_ ? size : size_; }

    void text(const char* s, size_t n) { std::memcpy(room(n), s, n), size_ += n; }
    void text(std::string_view s) { text(s.data(), s.size()); }
    void text(const char* s) { text(s, std::strlen(s)); }
    void put(char c) { *room(1) = c, ++size_; }
    void fill(char c, size_t n) { std::memset(room(n), c, n), size_ += n; }

    // "%0<width>lu": at least width digits, never cut.
    void zero_padded(uint64_t value, uint32_t width) {
        char digits[24];
        const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof(digits), value).ptr - digits);
        char* p = room(n + width);
        if (n < width) {
            std::memset(p, '0', width - n);
            p += width - n;
            size_ += width - n;
        }
        std::memcpy(p, digits, n);
        size_ += n;
    }
    // "%-<width>s": the text, then blanks up to width.
    void left(const char* s, uint32_t width) {
        const size_t n = std::strlen(s);
        text(s, n);
        if (n < width) fill(' ', width - n);
    }
    // "%<width>s": blanks up to width, then the text.
    void right(const char* s, uint32_t width) {
        const size_t n = std::strlen(s);
        if (n < width) fill(' ', width - n);
        text(s, n);
    }

private:
    // Room for n more bytes at the end; grows only while the buffer warms up.
    char* room(size_t n) {
        if (size_ + n > bytes_.size()) bytes_.resize((size_ + n) * 2 + 256);
        return bytes_.data() + size_;
    }

    std::string bytes_;
    size_t size_ = 0;
};

}  // namespace engine
