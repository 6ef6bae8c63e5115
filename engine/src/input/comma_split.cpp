#include "input/comma_split.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "input/line_check.hpp"

namespace engine {
namespace {

constexpr uint32_t kBlock = 16;

// What the split and the check need of 16 bytes, the lanes past the text
// left out: bits of the commas, the quotes, the characters outside blank
// to 127 and the blanks, and the bytes' exclusive-or.
struct BlockMasks {
    uint32_t commas;
    uint32_t quotes;
    uint32_t illegal;
    uint32_t blanks;
};

#if defined(__SSE2__)
struct Folded {
    __m128i bytes = _mm_setzero_si128();
    uint8_t byte() const {
        uint64_t halves[2];
        std::memcpy(halves, &bytes, sizeof halves);
        uint64_t x = halves[0] ^ halves[1];
        x ^= x >> 32;
        x ^= x >> 16;
        x ^= x >> 8;
        return static_cast<uint8_t>(x);
    }
};

// valid: the lanes that hold text, 1 to 16.
template <bool kCheck>
inline BlockMasks block_masks(const char* p, uint32_t valid, Folded& folded) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (valid < kBlock) {
        const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        v = _mm_and_si128(v, _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(valid))));
    }
    const auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
    BlockMasks m{bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))), bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))), 0, 0};
    if constexpr (kCheck) {
        // Signed, every byte above 127 is below the blank too.
        const uint32_t in_text = valid < kBlock ? (1u << valid) - 1 : 0xffffu;
        m.illegal = bits(_mm_cmplt_epi8(v, _mm_set1_epi8(' '))) & in_text;
        m.blanks = bits(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        folded.bytes = _mm_xor_si128(folded.bytes, v);
    }
    return m;
}
#else
struct Folded {
    uint8_t x = 0;
    uint8_t byte() const { return x; }
};

template <bool kCheck>
inline BlockMasks block_masks(const char* p, uint32_t valid, Folded& folded) {
    BlockMasks m{0, 0, 0, 0};
    for (uint32_t i = 0; i < valid; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        m.commas |= static_cast<uint32_t>(c == ',') << i;
        m.quotes |= static_cast<uint32_t>(c == '"') << i;
        if constexpr (kCheck) {
            m.illegal |= static_cast<uint32_t>(c < 32 || c > 127) << i;
            m.blanks |= static_cast<uint32_t>(c == ' ') << i;
            folded.x ^= c;
        }
    }
    return m;
}
#endif

// Cuts the text at the commas of one block, in order, while fewer than
// wanted are taken. A block's commas are all cut, so that no cut looks at
// the count, and those past the wanted ones given back.
struct Cutter {
    char* text;
    FieldSpan* spans;
    uint32_t wanted;
    uint32_t found = 0;
    uint32_t start = 0;

    void take(uint32_t commas, uint32_t pos) {
        if (found >= wanted) return;  // the last field keeps its commas
        FieldSpan* sp = spans + found;
        char* const block = text + pos;
        const char* from = text + start;
        for (; commas; commas &= commas - 1) {
            char* const end = block + __builtin_ctz(commas);
            *end = '\0';
            *sp++ = FieldSpan{from, static_cast<uint32_t>(end - from), from};
            from = end + 1;
        }
        start = static_cast<uint32_t>(from - text);
        found = static_cast<uint32_t>(sp - spans);
        if (found > wanted) [[unlikely]]
            give_back();
    }
    // The cuts past the last field's start were commas of its text.
    void give_back() {
        for (uint32_t k = wanted; k < found; ++k) text[spans[k].text - text + spans[k].length] = ',';
        start = static_cast<uint32_t>(spans[wanted].text - text);
        found = wanted;
    }
    // The cuts so far were commas after all.
    void undo() {
        for (uint32_t k = 0; k < found; ++k) text[spans[k].text - text + spans[k].length] = ',';
    }
};

// The split, and with kCheck the character check in the same pass.
template <bool kCheck>
int split_blocks(char* text, uint32_t length, FieldSpan* spans, int row_count, uint8_t* sum) {
    if (row_count <= 0) {
        if constexpr (kCheck) return fold_legal_text(text, length, *sum) ? 0 : kIllegalText;
        return 0;
    }
    Cutter c{text, spans, static_cast<uint32_t>(row_count - 1)};
    Folded folded;
    uint32_t blanks = 0;
    // Every block is looked at for quotes, even after the last cut.
    for (uint32_t pos = 0; pos < length; pos += kBlock) {
        const uint32_t left = length - pos;
        const BlockMasks m = block_masks<kCheck>(text + pos, left < kBlock ? left : kBlock, folded);
        if (m.quotes | m.illegal) [[unlikely]] {
            c.undo();
            if (m.illegal) return kIllegalText;
            // A quoted line is split in full, but still checked here.
            if (kCheck && !fold_legal_text(text, length, *sum)) return kIllegalText;
            return kNeedsFullSplit;
        }
        if constexpr (kCheck) blanks ^= m.blanks;
        c.take(m.commas, pos);
    }
    if constexpr (kCheck) {
        // The checksum leaves out the blanks: of a byte taken an even
        // number of times nothing is left.
        uint8_t x = folded.byte();
        if (__builtin_popcount(blanks) & 1) x ^= ' ';
        *sum ^= x;
    }
    const uint32_t found = c.found;
    spans[found] = FieldSpan{text + c.start, length - c.start, text + c.start};
    for (uint32_t k = found + 1; k < static_cast<uint32_t>(row_count); ++k)
        spans[k] = FieldSpan{text + length, 0, text + length};
    return static_cast<int>(found + 1);
}

}  // namespace

int split_plain_commas(char* text, uint32_t length, FieldSpan* spans, int row_count) {
    return split_blocks<false>(text, length, spans, row_count, nullptr);
}

int check_and_split_plain_commas(char* text, uint32_t length, uint8_t& sum, FieldSpan* spans, int row_count) {
    return split_blocks<true>(text, length, spans, row_count, &sum);
}

}  // namespace engine
