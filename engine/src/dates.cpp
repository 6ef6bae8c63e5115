// Date primitives: parsing a field in its accepted layouts, day numbers,
// differences of dd/mm/yyyy texts and the formatted date.
#include <cstdio>
#include <cstring>

#include "char_class.hpp"
#include "run_state.hpp"

namespace engine {
namespace {

const int32_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

const char* const kDateMasks[] = {
    "nn?/nn?/nnnn", "n?/n?/nnnn", "n?/nn?/nnnn", "nn?/n?/nnnn",
    "nn?-nn?-nnnn", "n?-n?-nnnn", "n?-nn?-nnnn", "nn?-n?-nnnn",
    "nnnnnnnn",
};

int32_t month_length(int32_t month, int32_t year) {
    if (month == 2 && year >= 0 && is_leap_year(static_cast<uint32_t>(year))) return 29;
    return kMonthLength[month - 1];
}

// Reads a decimal number as atoi would, from at most `limit` characters of
// `p` (never past its NUL); large values saturate instead of overflowing.
int32_t read_number(const char* p, size_t limit) {
    size_t k = 0;
    while (k < limit && p[k] && is_space_char(p[k])) ++k;
    bool negative = false;
    if (k < limit && (p[k] == '+' || p[k] == '-')) negative = p[k++] == '-';
    int64_t v = 0;
    for (; k < limit && is_digit_char(p[k]); ++k)
        if (v < INT32_MAX) v = v * 10 + (p[k] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(negative ? -v : v);
}

// The text from column `at`, or the empty text when it is shorter.
const char* from_column(const char* text, size_t at) {
    for (size_t k = 0; k < at; ++k)
        if (text[k] == '\0') return text + k;
    return text + at;
}

}  // namespace

int parse_date(uint32_t index, Date* date) {
    const char* t = field_text(index);
    bool matched = false;
    for (const char* mask : kDateMasks)
        if (match_mask(mask, t)) {
            matched = true;
            break;
        }
    if (!matched) return 0;
    if (date) *date = Date{0, 0, 0};

    // A matched text is all digits and separators, so the numbers are plain.
    int32_t day, month, year;
    const char* sep = std::strpbrk(t, "/-");
    if (sep) {
        const char* sep2 = std::strpbrk(sep + 1, "/-");
        day = read_number(t, sep - t);
        month = read_number(sep + 1, sep2 - sep - 1);
        year = read_number(sep2 + 1, 4);
    } else {
        year = read_number(t, 4);
        month = read_number(t + 4, 2);
        day = read_number(t + 6, 2);
    }

    bool open_end = day == 99 && month == 99 && year == 9999;
    if (!open_end) {
        if (year < 1900 || year > 9999) return 0;
        if (month < 1 || month > 12) return 0;
        if (day < 1 || day > month_length(month, year)) return 0;
    }
    if (date) *date = Date{year, month, day};
    return 1;
}

int32_t day_number(int32_t day, int32_t month, int32_t year) {
    int64_t n = 0;
    if (year > 1900) {
        // Whole years 1900 .. year-1, every fourth one counting 366 days.
        int64_t years = static_cast<int64_t>(year) - 1900;
        int64_t fourths = (static_cast<int64_t>(year) - 1) / 4 - 1899 / 4;
        n += years * 365 + fourths;
    }
    // A month past December counts the whole year, so the table is never
    // read beyond its twelve entries.
    int32_t months = month > 12 ? 12 : month - 1;
    for (int32_t m = 1; m <= months; ++m) n += month_length(m, year);
    n += static_cast<int64_t>(day) - 1;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return static_cast<int32_t>(n);
}

// A text too short for dd/mm/yyyy reads its missing parts as 0, so the empty
// text is day -1: before every real date and never 31/12/9999.
int32_t days_between(const char* first, const char* second) {
    auto number_of = [](const char* t) {
        int32_t day = read_number(t, 2);
        int32_t month = read_number(from_column(t, 3), 2);
        int32_t year = read_number(from_column(t, 6), SIZE_MAX);
        return static_cast<int64_t>(day_number(day, month, year));
    };
    int64_t d = number_of(first) - number_of(second);
    if (d > INT32_MAX) d = INT32_MAX;
    if (d < INT32_MIN) d = INT32_MIN;
    return static_cast<int32_t>(d);
}

const char* format_date(uint32_t index) {
    RunState& s = state();
    Date d{};
    if (!parse_date(index, &d)) {
        s.date_buf[0] = '\0';
        return s.date_buf;
    }
    std::snprintf(s.date_buf, sizeof s.date_buf, "%02i/%02i/%04i", d.day, d.month, d.year);
    return s.date_buf;
}

}  // namespace engine
