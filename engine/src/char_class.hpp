// Character classes of the "C" locale over 7-bit characters, independent of
// the process locale and safe for bytes of 128 and above (no class).
#pragma once

namespace engine {

constexpr bool is_digit_char(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_space_char(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace engine
