// Exact decimal sum of three short proportion texts. Floating point would
// put 33.3 + 33.3 + 33.1 on the wrong side of 99.7, so every value is kept
// as an integer mantissa and a power of ten.
#include "proportion_sum.hpp"

#include <cstdint>

namespace contract {
namespace {

// value = (negative ? -1 : 1) * mantissa * 10^exponent
struct Decimal {
    bool negative = false;
    int64_t mantissa = 0;
    int32_t exponent = 0;
};

bool digit(char c) {
    return c >= '0' && c <= '9';
}
bool space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The longest leading decimal number of text; 0 when there is none. The
// texts are short (a field of five characters), so the mantissa and the
// exponent stay small; digits beyond 15 would never occur and are clamped.
Decimal read_decimal(const char* text) {
    Decimal d;
    const char* p = text;
    while (space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int digits = 0;
    int64_t mantissa = 0;
    int32_t exponent = 0;
    auto take = [&](char c) {
        if (digits < 15) {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            return true;
        }
        return false;
    };
    bool any = false;
    for (; digit(*p); ++p, any = true)
        if (!take(*p)) ++exponent;
    if (*p == '.') {
        ++p;
        for (; digit(*p); ++p, any = true)
            if (take(*p)) --exponent;
    }
    if (!any) return d;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool exp_negative = false;
        if (*q == '+' || *q == '-') exp_negative = *q++ == '-';
        if (digit(*q)) {
            int32_t e = 0;
            for (; digit(*q); ++q)
                if (e < 100000) e = e * 10 + (*q - '0');
            exponent += exp_negative ? -e : e;
        }
    }
    d.negative = negative && mantissa != 0;
    d.mantissa = mantissa;
    d.exponent = mantissa == 0 ? 0 : exponent;
    return d;
}

// Tenths that a value can be kept in without loss, when it is a whole
// number of tenths of modest size (always so for nnn.n and XXXXX).
bool as_tenths(const Decimal& d, int64_t* tenths) {
    if (d.mantissa == 0) return *tenths = 0, true;
    if (d.exponent < -1 || d.exponent > 8 || d.mantissa > 999999) return false;
    int64_t v = d.mantissa;
    for (int32_t e = d.exponent; e > -1; --e) v *= 10;
    *tenths = d.negative ? -v : v;
    return true;
}

// The sign of the exact sum of a few decimals, worked in a digit array so
// that any exponent the texts can express is handled without rounding.
constexpr int32_t kLowest = -130;  // below what any term or bound needs
constexpr int32_t kHighest = 130;
constexpr int32_t kDigits = kHighest - kLowest + 20;

int sign_of_sum(const Decimal* terms, int count) {
    int32_t column[kDigits] = {};
    for (int i = 0; i < count; ++i) {
        int64_t m = terms[i].mantissa;
        for (int32_t e = terms[i].exponent; m != 0; ++e, m /= 10) {
            const int32_t at = e - kLowest;
            if (at < 0) continue;  // past the precision any five-character text reaches
            const int32_t d = static_cast<int32_t>(m % 10);
            column[at] += terms[i].negative ? -d : d;
        }
    }
    int32_t carry = 0;
    bool nonzero = false;
    for (int32_t& c : column) {
        int32_t v = c + carry;
        carry = v >= 0 ? v / 10 : -((-v + 9) / 10);
        c = v - carry * 10;
        nonzero = nonzero || c != 0;
    }
    if (carry < 0) return -1;
    return carry > 0 || nonzero ? 1 : 0;
}

// The tenths of the texts most fields hold, nnn.n and a text that starts
// with no number (XXXXX, empty), read as read_decimal and as_tenths would;
// -1 for any other text, which takes the general reading.
int32_t plain_tenths(const char* t) {
    if (digit(t[0]) && digit(t[1]) && digit(t[2]) && t[3] == '.' && digit(t[4]) && t[5] == '\0')
        return (t[0] - '0') * 1000 + (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[4] - '0');
    const char c = t[0];
    if (!(space(c) || digit(c) || c == '+' || c == '-' || c == '.')) return 0;
    return -1;
}

}  // namespace

bool proportions_sum_to_whole(const char* first, const char* second, const char* third) {
    if (const int32_t a = plain_tenths(first), b = plain_tenths(second), c = plain_tenths(third);
        a >= 0 && b >= 0 && c >= 0) {
        const int32_t sum = a + b + c;
        return sum >= 997 && sum <= 1003;
    }
    const Decimal v[3] = {read_decimal(first), read_decimal(second), read_decimal(third)};
    int64_t t[3];
    if (as_tenths(v[0], &t[0]) && as_tenths(v[1], &t[1]) && as_tenths(v[2], &t[2])) {
        const int64_t sum = t[0] + t[1] + t[2];
        return sum >= 997 && sum <= 1003;
    }
    // A term far above 100 cannot be cancelled by the others (a negative
    // text of five characters stays below 10^100), so the sum is out of range.
    for (const Decimal& d : v)
        if (d.mantissa != 0 && d.exponent > kHighest - 20) return false;
    const Decimal low[4] = {v[0], v[1], v[2], {true, 997, -1}};
    const Decimal high[4] = {v[0], v[1], v[2], {true, 1003, -1}};
    return sign_of_sum(low, 4) >= 0 && sign_of_sum(high, 4) <= 0;
}

}  // namespace contract
