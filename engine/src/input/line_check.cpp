#include "input/line_check.hpp"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "char_class.hpp"

namespace engine {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;

// High bit set in each byte of w that is zero.
uint64_t zero_bytes(uint64_t w) {
    return ~(((w & kLow7) + kLow7) | w) & kHigh;
}

// High bit set in each byte of w below 0x20 or above 0x7f.
uint64_t illegal_bytes(uint64_t w) {
    return (w | ~((w & kLow7) + 0x60 * kOnes)) & kHigh;
}

}  // namespace

bool fold_legal_text(const char* text, uint32_t length, uint8_t& sum) {
    // Among legal characters the only white space is the blank, so the fold is
    // the exclusive-or of every byte with one blank taken out per blank seen.
    uint64_t folded = 0;
    uint64_t bad = 0;
    uint64_t blank_parity = 0;  // per byte lane: odd number of blanks seen
    uint32_t blanks = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    {
        // Sixteen bytes at a time; signed, every byte above 127 is below the blank too.
        const __m128i blank = _mm_set1_epi8(' ');
        __m128i x16 = _mm_setzero_si128(), bad16 = x16, blanks16 = x16;
        for (; i + 16 <= length; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            x16 = _mm_xor_si128(x16, v);
            bad16 = _mm_or_si128(bad16, _mm_cmplt_epi8(v, blank));
            blanks16 = _mm_xor_si128(blanks16, _mm_cmpeq_epi8(v, blank));
        }
        if (_mm_movemask_epi8(bad16)) return false;
        uint64_t halves[2];
        std::memcpy(halves, &x16, sizeof halves);
        folded = halves[0] ^ halves[1];
        // Only the parity of the blanks counts.
        uint32_t odd = static_cast<uint32_t>(_mm_movemask_epi8(blanks16));
        odd ^= odd >> 8;
        odd ^= odd >> 4;
        odd ^= odd >> 2;
        odd ^= odd >> 1;
        blanks = odd & 1u;
    }
#endif
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, text + i, 8);
        folded ^= w;
        bad |= illegal_bytes(w);
        blank_parity ^= zero_bytes(w ^ (0x20 * kOnes));
    }
    uint8_t x = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        x ^= static_cast<uint8_t>(folded >> shift);
        blanks += static_cast<uint32_t>(blank_parity >> (shift + 7)) & 1u;
    }
    for (; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 127) return false;
        x ^= c;
        blanks += c == ' ';
    }
    if (bad) return false;
    if (blanks & 1) x ^= ' ';
    sum ^= x;
    return true;
}

uint32_t check_line(LineContext& line, const LineRead& read, StructureErrors& errors) {
    char* text = line.text;
    // The line feed is already gone; the length still counts cleared CRs.
    line.length = read.length;
    uint32_t text_end = line.length;
    while (text_end > 0 && (text[text_end - 1] == '\n' || text[text_end - 1] == '\r')) text[--text_end] = '\0';

    if (fold_legal_text(text, text_end, line.checksum)) return text_end;  // no NUL among legal text

    uint32_t first_nul = text_end;
    uint8_t sum = line.checksum;
    char message[192];
    for (uint32_t i = 0; i < text_end; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 127) {
            if (c == 0) {
                if (first_nul == text_end) first_nul = i;
                std::snprintf(message, sizeof message,
                              "\nIllegal character (\\0) in Data File, Line %lu at position %d.\n"
                              "Processing terminated due to illegal character.\n",
                              line.number, static_cast<int>(i + 1));
            } else {
                std::snprintf(message, sizeof message,
                              "\nIllegal character (%c) in Data File, Line %lu at position %d.\n"
                              "Processing terminated due to illegal character.\n",
                              static_cast<char>(c), line.number, static_cast<int>(i + 1));
            }
            line.checksum = sum;
            errors.structure_error(message);
        }
        if (!is_space_char(static_cast<char>(c))) sum ^= c;
    }
    line.checksum = sum;
    // Under -y a NUL ends the text for everything that reads the fields.
    if (first_nul < text_end) std::memset(text + first_nul, 0, text_end - first_nul);
    return first_nul;
}

}  // namespace engine
