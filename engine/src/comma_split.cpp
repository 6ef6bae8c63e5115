#include "comma_split.hpp"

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

}  // namespace

int split_plain_commas(char* text, uint32_t length, FieldBounds* bounds, int row_count) {
    if (row_count <= 0) return 0;
    // Commas that split: row_count - 1 at most. The positions are kept until
    // the whole line is known to be free of quotes.
    const uint32_t wanted = static_cast<uint32_t>(row_count - 1);
    uint32_t cuts = 0;
    uint32_t pos = 0;
    for (; pos + kBlock <= length; pos += kBlock) {
        BlockMasks m = block_masks(text + pos);
        if (m.quotes) return kNeedsFullSplit;
        for (uint32_t c = m.commas; c && cuts < wanted; c &= c - 1)
            bounds[++cuts].start = pos + static_cast<uint32_t>(__builtin_ctz(c)) + 1;
    }
    if (pos < length) {
        // The tail is copied so the block never reads past the text.
        char tail[kBlock] = {};
        std::memcpy(tail, text + pos, length - pos);
        BlockMasks m = block_masks(tail);
        if (m.quotes) return kNeedsFullSplit;
        for (uint32_t c = m.commas; c && cuts < wanted; c &= c - 1)
            bounds[++cuts].start = pos + static_cast<uint32_t>(__builtin_ctz(c)) + 1;
    }
    bounds[0].start = 0;
    for (uint32_t k = 1; k <= cuts; ++k) {
        const uint32_t comma = bounds[k].start - 1;
        text[comma] = '\0';
        bounds[k - 1].end = comma;
    }
    bounds[cuts].end = length;
    for (uint32_t k = cuts + 1; k < static_cast<uint32_t>(row_count); ++k) bounds[k] = {length, length};
    return static_cast<int>(cuts + 1);
}

}  // namespace engine
