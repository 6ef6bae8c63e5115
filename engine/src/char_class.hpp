// Character classes of the "C" locale over 7-bit characters, independent of
// the process locale and safe for bytes of 128 and above (no class), and
// the small text readers built on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

constexpr bool is_digit_char(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool is_letter_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool is_space_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr char lower_char(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower_char(a[i]) != lower_char(b[i])) return false;
    return true;
}

// A decimal number as atoi reads one, from at most limit characters of p
// (never past its NUL): leading white space, a sign, digits. No digits read
// as 0; values beyond 32 bits saturate, so huge inputs are well defined.
inline int32_t read_int(const char* p, size_t limit = SIZE_MAX) {
    size_t k = 0;
    while (k < limit && is_space_char(p[k])) ++k;
    bool negative = false;
    if (k < limit && (p[k] == '+' || p[k] == '-')) negative = p[k++] == '-';
    int64_t value = 0;
    constexpr int64_t kCap = int64_t{INT32_MAX} + 1;
    for (; k < limit && is_digit_char(p[k]); ++k) {
        value = value * 10 + (p[k] - '0');
        if (value > kCap) value = kCap;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

}  // namespace engine
