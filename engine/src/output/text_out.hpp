// The printf conversions of the texts written most often, appended without
// a format call; each gives exactly the bytes of its printf namesake.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

// Bytes: anything with append(const char*, size_t), append(size_t, char)
// and push_back(char), as std::string has.
template <typename Bytes>
class TextOut {
public:
    explicit TextOut(Bytes& bytes) : bytes_(bytes) {}

    void text(const char* s, size_t n) { bytes_.append(s, n); }
    void text(const char* s) { bytes_.append(s, std::strlen(s)); }
    void put(char c) { bytes_.push_back(c); }
    void fill(char c, size_t n) { bytes_.append(n, c); }

    // "%0<width>lu": at least width digits, never cut; "%lu" at width 0.
    void zero_padded(uint64_t value, uint32_t width) {
        // Written from the end, the zeros with the digits, in one append.
        char digits[32];
        char* const end = digits + sizeof digits;
        char* p = end;
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        if (width > sizeof digits) {
            fill('0', width - static_cast<size_t>(end - p));
            width = 0;
        }
        while (static_cast<size_t>(end - p) < width) *--p = '0';
        text(p, static_cast<size_t>(end - p));
    }
    // "%d".
    void number(int64_t value) {
        char digits[24];
        text(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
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
    Bytes& bytes_;
};

// A message in a fixed buffer, cut as snprintf into that buffer cuts it.
template <size_t N>
class MessageText {
public:
    static_assert(N > 0);
    void append(const char* s, size_t n) {
        if (n > N - 1 - size_) n = N - 1 - size_;
        std::memcpy(bytes_ + size_, s, n);
        size_ += n;
        bytes_[size_] = '\0';
    }
    void append(size_t n, char c) {
        if (n > N - 1 - size_) n = N - 1 - size_;
        std::memset(bytes_ + size_, c, n);
        size_ += n;
        bytes_[size_] = '\0';
    }
    void push_back(char c) { append(1, c); }
    const char* c_str() const { return bytes_; }

private:
    char bytes_[N] = {'\0'};
    size_t size_ = 0;
};

}  // namespace engine
