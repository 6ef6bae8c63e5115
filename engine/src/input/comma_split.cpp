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

// The commas of one block, in order, while fewer than wanted are taken.
inline void take_commas(uint32_t commas, uint32_t pos, uint32_t* cuts, uint32_t& found, uint32_t wanted) {
    if (found + kBlock <= wanted) {
        for (; commas; commas &= commas - 1) cuts[found++] = pos + static_cast<uint32_t>(__builtin_ctz(commas));
        return;
    }
    for (; commas && found < wanted; commas &= commas - 1)
        cuts[found++] = pos + static_cast<uint32_t>(__builtin_ctz(commas));
}

}  // namespace

int find_plain_commas(const char* text, uint32_t length, uint32_t* cuts, int row_count) {
    if (row_count <= 0) return 0;
    const uint32_t wanted = static_cast<uint32_t>(row_count - 1);
    uint32_t found = 0;
    uint32_t pos = 0;
    // Every block is looked at for quotes, even after the last cut.
    for (; pos + kBlock <= length; pos += kBlock) {
        const BlockMasks m = block_masks(text + pos);
        if (m.quotes) return kNeedsFullSplit;
        take_commas(m.commas, pos, cuts, found, wanted);
    }
    if (pos < length) {
        // The tail is copied so the block never reads past the text.
        char tail[kBlock] = {};
        std::memcpy(tail, text + pos, length - pos);
        const BlockMasks m = block_masks(tail);
        if (m.quotes) return kNeedsFullSplit;
        take_commas(m.commas, pos, cuts, found, wanted);
    }
    return static_cast<int>(found + 1);
}

}  // namespace engine
