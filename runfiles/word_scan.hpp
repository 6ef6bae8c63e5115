// Bytes tested eight at a time. Each breach line is looked at byte by byte
// several times over (its parse, its escapes, the data line's commas), and
// in most of them there is nothing to find.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runfiles::words {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// Byte i of the text is byte i of the word, from the low end.
inline std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    return w;
}

// Fewer than eight bytes, the rest filled with a letter that no test here takes.
inline std::uint64_t load_short(const char* p, std::size_t n) {
    char b[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
    std::memcpy(b, p, n);
    return load(b);
}

// The high bit of each byte equal to c, and of no other byte.
inline std::uint64_t equal(std::uint64_t w, char c) {
    const std::uint64_t t = w ^ (kOnes * static_cast<unsigned char>(c));
    return ~(((t & ~kHigh) + ~kHigh) | t | ~kHigh);
}

// The high bit of each byte below 0x20 (bytes of 0x80 and over are not).
inline std::uint64_t below_space(std::uint64_t w) {
    return ~((w & ~kHigh) + kOnes * 0x60) & ~w & kHigh;
}

// Whether any byte of s gives test a high bit.
template <class Test>
bool any(std::string_view s, Test test) {
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8)
        if (test(load(p))) return true;
    return n && test(load_short(p, n));
}

// Each word of s in turn, with where it starts.
template <class Take>
void each_word(std::string_view s, Take take) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    for (std::size_t at = 0; at < n; at += 8) {
        if constexpr (std::is_invocable_v<Take, std::uint64_t, std::size_t>)
            take(n - at >= 8 ? load(p + at) : load_short(p + at, n - at), at);
        else
            take(n - at >= 8 ? load(p + at) : load_short(p + at, n - at));
    }
}

// The place of each byte of s that test marks, first to last.
template <class Test, class Found>
void each(std::string_view s, Test test, Found found) {
    each_word(s, [&](std::uint64_t w, std::size_t at) {
        for (std::uint64_t m = test(w); m; m &= m - 1) found(at + static_cast<std::size_t>(std::countr_zero(m)) / 8);
    });
}

// The place of each byte of s equal to c, first to last: sixteen at a time
// where the target has the instructions, the rest (or all) eight at a time.
template <class Found>
void each_equal(std::string_view s, char c, Found found) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    for (; s.size() - at >= 16; at += 16) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        for (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(w, want))); m; m &= m - 1)
            found(at + static_cast<std::size_t>(std::countr_zero(m)));
    }
#endif
    each(s.substr(at), [c](std::uint64_t w) { return equal(w, c); }, [&](std::size_t i) { found(at + i); });
}

// The last place in [from, to) of a byte equal to c at which fits(place)
// holds, or to when there is none.
template <class Fits>
std::size_t last_of(std::string_view s, std::size_t from, std::size_t to, char c, Fits fits) {
    std::size_t end = to;
    for (; end - from >= 8; end -= 8) {
        for (std::uint64_t m = equal(load(s.data() + end - 8), c); m;) {
            const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(m));
            const std::size_t at = end - 8 + top / 8;
            if (fits(at)) return at;
            m &= ~(std::uint64_t{1} << top);
        }
    }
    while (end > from) {
        --end;
        if (s[end] == c && fits(end)) return end;
    }
    return to;
}

}  // namespace runfiles::words
