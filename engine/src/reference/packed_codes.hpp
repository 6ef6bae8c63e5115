// Membership of a code list whose codes are all short: each code of at
// most 7 characters is packed with its length into one 64-bit key, so a
// lookup is one load, one multiply and, mostly, one compare.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

class PackedCodes {
public:
    static constexpr uint32_t kMaxLength = 7;

    // False (and an empty set) when a code is too long to pack; the caller
    // then keeps its general lookup.
    bool build(const char* const* codes, uint32_t count);
    bool built() const { return !keys_.empty(); }

    // The text (length characters) is one of the codes.
    bool contains(const char* text, size_t length) const {
        return length <= kMaxLength && contains_key(pack(text, length));
    }

    // The same for a NUL-terminated text, packed as it is read: no character
    // past the one after the longest code is looked at.
    bool contains_text(const char* text) const {
        uint64_t key = 0;
        uint32_t n = 0;
        for (; text[n] != '\0'; ++n) {
            if (n == kMaxLength) return false;
            key |= static_cast<uint64_t>(static_cast<unsigned char>(text[n])) << (8 * n);
        }
        return contains_key(key | static_cast<uint64_t>(n + 1) << 56);
    }

    bool contains_key(uint64_t key) const {
        for (uint32_t h = slot_of(key);; h = (h + 1) & mask_) {
            if (keys_[h] == key) return true;
            if (keys_[h] == 0) return false;
        }
    }

    // Characters in the low bytes, the length in the top byte, so no key is
    // 0 (the empty slot) and texts of different lengths never collide.
    static uint64_t pack(const char* text, size_t length) {
        uint64_t key = 0;
        std::memcpy(&key, text, length);
        return key | static_cast<uint64_t>(length + 1) << 56;
    }

private:
    uint32_t slot_of(uint64_t key) const { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }

    std::vector<uint64_t> keys_;
    uint32_t mask_ = 0;
    uint32_t shift_ = 63;
};

}  // namespace engine
