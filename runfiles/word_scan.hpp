// Bytes tested many at a time. Each breach line is looked at byte by byte
// several times over (its parse, its escapes, the data line's commas), and
// in most of them there is nothing to find.
//
// A test marks bytes in an eight-byte word (the high bit of each marked
// byte) and, where the target has the instructions, in a sixteen-byte
// block (one bit a byte); a text is taken a block at a time, its tail a
// word at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#define RUNFILES_WORD_BLOCKS 1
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

#ifdef RUNFILES_WORD_BLOCKS
using Block = __m128i;

inline Block load_block(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline Block equal(Block b, char c) {
    return _mm_cmpeq_epi8(b, _mm_set1_epi8(c));
}

inline Block below_space(Block b) {
    return _mm_cmpeq_epi8(_mm_min_epu8(b, _mm_set1_epi8(0x1f)), b);
}

inline unsigned marks(Block b) {
    return static_cast<unsigned>(_mm_movemask_epi8(b));
}
#endif

// A byte equal to c.
struct Equal {
    char c;
    std::uint64_t operator()(std::uint64_t w) const { return equal(w, c); }
#ifdef RUNFILES_WORD_BLOCKS
    unsigned operator()(Block b) const { return marks(equal(b, c)); }
#endif
};

// A control character: below 0x20, and 0x7f.
struct Control {
    std::uint64_t operator()(std::uint64_t w) const { return below_space(w) | equal(w, 0x7f); }
#ifdef RUNFILES_WORD_BLOCKS
    unsigned operator()(Block b) const { return marks(_mm_or_si128(below_space(b), equal(b, 0x7f))); }
#endif
};

// A byte of 0x80 or over.
struct High {
    std::uint64_t operator()(std::uint64_t w) const { return w & kHigh; }
#ifdef RUNFILES_WORD_BLOCKS
    unsigned operator()(Block b) const { return marks(b); }
#endif
};

// A byte the programs call an illegal character: below a space but for a
// line end, or one of 0x80 or over.
struct Illegal {
    std::uint64_t operator()(std::uint64_t w) const {
        return (below_space(w) & ~(equal(w, '\n') | equal(w, '\r'))) | (w & kHigh);
    }
#ifdef RUNFILES_WORD_BLOCKS
    unsigned operator()(Block b) const {
        const Block ends = _mm_or_si128(equal(b, '\n'), equal(b, '\r'));
        return marks(_mm_or_si128(_mm_andnot_si128(ends, below_space(b)), b));
    }
#endif
};

// A byte a JSON string must escape, or one of 0x80 or over.
struct JsonEscapeOrHigh {
    std::uint64_t operator()(std::uint64_t w) const {
        return (w & kHigh) | below_space(w) | equal(w, '"') | equal(w, '\\');
    }
#ifdef RUNFILES_WORD_BLOCKS
    unsigned operator()(Block b) const {
        return marks(_mm_or_si128(_mm_or_si128(b, below_space(b)), _mm_or_si128(equal(b, '"'), equal(b, '\\'))));
    }
#endif
};

// Each block, then each word of s in turn, with where it starts: take(bits
// or word, place, bytes of one mark).
template <class Test, class Take>
void each_piece(std::string_view s, Test test, Take take) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t at = 0;
#ifdef RUNFILES_WORD_BLOCKS
    for (; n - at >= 16; at += 16) take(std::uint64_t{test(load_block(p + at))}, at, 1u);
#endif
    for (; at < n; at += 8) take(test(n - at >= 8 ? load(p + at) : load_short(p + at, n - at)), at, 8u);
}

// Whether test marks any byte of s.
template <class Test>
bool any(std::string_view s, Test test) {
    const char* const p = s.data();
    const std::size_t n = s.size();
    std::size_t at = 0;
#ifdef RUNFILES_WORD_BLOCKS
    for (; n - at >= 16; at += 16)
        if (test(load_block(p + at))) return true;
#endif
    for (; n - at >= 8; at += 8)
        if (test(load(p + at))) return true;
    return at < n && test(load_short(p + at, n - at));
}

// The place of each byte of s that test marks, first to last.
template <class Test, class Found>
void each(std::string_view s, Test test, Found found) {
    each_piece(s, test, [&](std::uint64_t m, std::size_t at, unsigned width) {
        for (; m; m &= m - 1) found(at + static_cast<std::size_t>(std::countr_zero(m)) / width);
    });
}

// The last place in [from, to) of a byte equal to c at which fits(place)
// holds, or to when there is none.
template <class Fits>
std::size_t last_of(std::string_view s, std::size_t from, std::size_t to, char c, Fits fits) {
    std::size_t end = to;
    // Marks from the top down: width bytes to a mark, `top` the highest bit.
    const auto last_in = [&](std::uint64_t m, std::size_t begin, unsigned width, std::size_t& found) {
        for (; m;) {
            const unsigned top = 63 - static_cast<unsigned>(std::countl_zero(m));
            if (fits(begin + top / width)) {
                found = begin + top / width;
                return true;
            }
            m &= ~(std::uint64_t{1} << top);
        }
        return false;
    };
    std::size_t found = to;
#ifdef RUNFILES_WORD_BLOCKS
    for (; end - from >= 16; end -= 16)
        if (last_in(Equal{c}(load_block(s.data() + end - 16)), end - 16, 1, found)) return found;
#endif
    for (; end - from >= 8; end -= 8)
        if (last_in(equal(load(s.data() + end - 8), c), end - 8, 8, found)) return found;
    while (end > from) {
        --end;
        if (s[end] == c && fits(end)) return end;
    }
    return to;
}

}  // namespace runfiles::words
