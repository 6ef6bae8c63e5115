// Membership of a code list whose codes are all short: each code of at
// most 7 characters is packed with its length into one 64-bit key, so a
// lookup is one load, one multiply and, mostly, one compare. A list whose
// codes have at most two characters also has a set of bits, one for each
// text of up to two characters, so a lookup there is one bit test. This is
// a view of keys held elsewhere; the empty view answers nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace engine {

struct CodeKeys {
    static constexpr uint32_t kMaxLength = 7;

    static constexpr uint32_t kPairLength = 2;
    static constexpr uint32_t kPairWords = 65536 / 64;

    const uint64_t* keys = nullptr;  // open addressing, 0 marking an empty slot
    uint32_t mask = 0;
    uint32_t shift = 63;
    // kPairWords words when every code has at most kPairLength characters,
    // else null: bit i for the text whose characters read as i (pair_index).
    const uint64_t* pairs = nullptr;

    bool usable() const { return keys != nullptr; }

    // The text (length characters, none of them NUL) is one of the codes.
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

    // key as pack makes it.
    bool contains_key(uint64_t key) const {
        for (uint32_t h = slot_of(key);; h = (h + 1) & mask) {
            if (keys[h] == key) return true;
            if (keys[h] == 0) return false;
        }
    }

    // A text of at most kPairLength characters, none of them NUL, as its
    // characters read as a little-endian number: "" is 0, a lone character
    // its code.
    static uint32_t pair_index(const char* text, size_t length) {
        uint32_t i = 0;
        for (size_t k = 0; k < length; ++k) i |= static_cast<uint32_t>(static_cast<unsigned char>(text[k])) << (8 * k);
        return i;
    }
    bool contains_pair(uint32_t index) const { return (pairs[index >> 6] >> (index & 63) & 1) != 0; }

    uint32_t slot_of(uint64_t key) const { return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> shift); }

    // Characters in the low bytes, the length in the top byte, so no key is
    // 0 (the empty slot) and texts of different lengths never collide.
    // Two overlapping loads of fixed size, so no call to copy a length.
    static uint64_t pack(const char* text, size_t length) {
        uint64_t key = 0;
        if (length >= 4) {
            uint32_t head, tail;
            std::memcpy(&head, text, 4);
            std::memcpy(&tail, text + length - 4, 4);
            key = head | static_cast<uint64_t>(tail) << (8 * (length - 4));
        } else if (length >= 2) {
            uint16_t head, tail;
            std::memcpy(&head, text, 2);
            std::memcpy(&tail, text + length - 2, 2);
            key = head | static_cast<uint64_t>(tail) << (8 * (length - 2));
        } else if (length == 1) {
            key = static_cast<unsigned char>(text[0]);
        }
        return key | static_cast<uint64_t>(length + 1) << 56;
    }
};

}  // namespace engine
