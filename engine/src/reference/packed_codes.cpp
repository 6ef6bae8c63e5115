/*
 * Turns a list of short codes into an open-addressed table of 64-bit packed keys, plus a bitmap of
 * pair indexes when every code fits kPairLength. Lengths are checked before anything is filled, so
 * a refused list leaves both vectors empty.
 */
#include "reference/packed_codes.hpp"

#include <cstring>

namespace engine {

bool PackedCodes::build(const char* const* codes, uint32_t count) {
    keys_.clear();
    pairs_.clear();
    bool short_codes = true;
    for (uint32_t k = 0; k < count; ++k) {
        const size_t n = std::strlen(codes[k]);
        if (n > kMaxLength) return false;
        short_codes = short_codes && n <= CodeKeys::kPairLength;
    }
    if (short_codes) {
        pairs_.assign(CodeKeys::kPairWords, 0);
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t i = CodeKeys::pair_index(codes[k], std::strlen(codes[k]));
            pairs_[i >> 6] |= uint64_t{1} << (i & 63);
        }
    }
    // At most half full, so probes stay short.
    uint32_t bits = 3;
    while ((1u << bits) < count * 2u && bits < 31) ++bits;
    // Zero marks a free slot. Five codes give bits 4, hence 16 slots, mask 15 and shift 60.
    keys_.assign(size_t{1} << bits, 0);
    CodeKeys view{keys_.data(), (1u << bits) - 1, 64 - bits};
    for (uint32_t k = 0; k < count; ++k) {
        const uint64_t key = pack(codes[k], std::strlen(codes[k]));
        uint32_t h = view.slot_of(key);
        while (keys_[h] != 0 && keys_[h] != key) h = (h + 1) & view.mask;
        // A duplicate code stops at its own key and takes no second slot.
        keys_[h] = key;
    }
    mask_ = view.mask;
    shift_ = view.shift;
    return true;
}

}  // namespace engine
