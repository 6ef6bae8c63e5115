#include "input/comma_split.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace {

constexpr uint32_t kBlock = 16;

// Bits of the commas and the quotes among 16 bytes.
struct BlockMasks {
    uint32_t commas;
    uint32_t quotes;
};

inline BlockMasks block_masks(const char* p) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const uint32_t commas = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(','))));
    const uint32_t quotes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    return {commas, quotes};
#else
    BlockMasks m{0, 0};
    for (uint32_t i = 0; i < kBlock; ++i) {
        m.commas |= static_cast<uint32_t>(p[i] == ',') << i;
        m.quotes |= static_cast<uint32_t>(p[i] == '"') << i;
    }
    return m;
#endif
}

// Cuts the text at the commas of one block, in order, while fewer than
// wanted are taken.
struct Cutter {
    char* text;
    FieldSpan* spans;
    uint32_t wanted;
    uint32_t found = 0;
    uint32_t start = 0;

    void cut(uint32_t end) {
        text[end] = '\0';
        spans[found++] = FieldSpan{text + start, end - start, text + start};
        start = end + 1;
    }
    void take(uint32_t commas, uint32_t pos) {
        if (found + kBlock <= wanted) {
            for (; commas; commas &= commas - 1) cut(pos + static_cast<uint32_t>(__builtin_ctz(commas)));
            return;
        }
        for (; commas && found < wanted; commas &= commas - 1) cut(pos + static_cast<uint32_t>(__builtin_ctz(commas)));
    }
    // A quote turned up after some cuts: they were commas.
    int refuse() {
        for (uint32_t k = 0; k < found; ++k) text[spans[k].text - text + spans[k].length] = ',';
        return kNeedsFullSplit;
    }
};

}  // namespace

int split_plain_commas(char* text, uint32_t length, FieldSpan* spans, int row_count) {
    if (row_count <= 0) return 0;
    Cutter c{text, spans, static_cast<uint32_t>(row_count - 1)};
    uint32_t pos = 0;
    // Every block is looked at for quotes, even after the last cut.
    for (; pos + kBlock <= length; pos += kBlock) {
        const BlockMasks m = block_masks(text + pos);
        if (m.quotes) return c.refuse();
        c.take(m.commas, pos);
    }
    if (pos < length) {
        // The tail is copied so the block never reads past the text.
        char tail[kBlock] = {};
        std::memcpy(tail, text + pos, length - pos);
        const BlockMasks m = block_masks(tail);
        if (m.quotes) return c.refuse();
        c.take(m.commas, pos);
    }
    const uint32_t found = c.found;
    spans[found] = FieldSpan{text + c.start, length - c.start, text + c.start};
    for (uint32_t k = found + 1; k < static_cast<uint32_t>(row_count); ++k)
        spans[k] = FieldSpan{text + length, 0, text + length};
    return static_cast<int>(found + 1);
}

}  // namespace engine
