#include "input/line_check.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "char_class.hpp"
#include "output/text_out.hpp"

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

namespace {

// The first character from from on (before end) outside blank to 127; end
// when there is none.
uint32_t next_illegal(const char* text, uint32_t from, uint32_t end) {
    uint32_t i = from;
#if defined(__SSE2__)
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const uint32_t bad = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmplt_epi8(v, blank)));
        if (bad) return i + static_cast<uint32_t>(__builtin_ctz(bad));
    }
#endif
    for (; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 127) return i;
    }
    return end;
}

void report_illegal(const LineContext& line, unsigned char c, uint32_t at, StructureErrors& errors) {
    MessageText<192> message;
    TextOut out(message);
    out.text("\nIllegal character (");
    if (c == 0)
        out.text("\\0");
    else
        out.put(static_cast<char>(c));
    out.text(") in Data File, Line ");
    out.zero_padded(line.number, 0);
    out.text(" at position ");
    out.number(static_cast<int64_t>(at) + 1);
    out.text(".\nProcessing terminated due to illegal character.\n");
    errors.structure_error(message.c_str());
}

}  // namespace

uint32_t strip_line_end(LineContext& line, const LineRead& read) {
    char* text = line.text;
    // The line feed is already gone; the length still counts cleared CRs.
    line.length = read.length;
    uint32_t text_end = line.length;
    while (text_end > 0 && (text[text_end - 1] == '\n' || text[text_end - 1] == '\r')) text[--text_end] = '\0';
    return text_end;
}

uint32_t check_text(LineContext& line, uint32_t text_end, StructureErrors& errors) {
    if (fold_legal_text(line.text, text_end, line.checksum)) return text_end;  // no NUL among legal text
    return check_illegal_text(line, text_end, errors);
}

uint32_t check_illegal_text(LineContext& line, uint32_t text_end, StructureErrors& errors) {
    char* text = line.text;
    // Each illegal character is reported with the checksum of those before it.
    uint32_t first_nul = text_end;
    for (uint32_t from = 0;;) {
        const uint32_t at = next_illegal(text, from, text_end);
        fold_legal_text(text + from, at - from, line.checksum);
        if (at == text_end) break;
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c == 0 && first_nul == text_end) first_nul = at;
        report_illegal(line, c, at, errors);
        if (!is_space_char(static_cast<char>(c))) line.checksum ^= c;
        from = at + 1;
    }
    // Under -y a NUL ends the text for everything that reads the fields.
    if (first_nul < text_end) std::memset(text + first_nul, 0, text_end - first_nul);
    return first_nul;
}

}  // namespace engine
