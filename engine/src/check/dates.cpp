// Date primitives: parsing a field in its accepted layouts, day numbers,
// differences of dd/mm/yyyy texts and the formatted date.
#include "check/dates.hpp"

#include <cstdio>
#include <cstring>

#include "char_class.hpp"

namespace engine {

int is_leap_year(uint32_t year) {
    return (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 1 : 0;
}

namespace {

// The accepted layouts: eight digits (yyyymmdd), or d/m/yyyy with one or two
// digits for the day and the month and one separator, "/" or "-", used
// twice. Reads the numbers of a text in one of them; false for any other.
bool read_layout(const char* t, int32_t& day, int32_t& month, int32_t& year) {
    auto digit = [](char c) { return is_digit_char(c); };
    auto num = [](const char* p, int n) {
        int32_t v = 0;
        for (int k = 0; k < n; ++k) v = v * 10 + (p[k] - '0');
        return v;
    };
    int d = 0;
    while (d < 8 && digit(t[d])) ++d;
    if (d == 8) {
        if (t[8] != '\0') return false;
        year = num(t, 4);
        month = num(t + 4, 2);
        day = num(t + 6, 2);
        return true;
    }
    const char sep = t[d];
    if ((d != 1 && d != 2) || (sep != '/' && sep != '-')) return false;
    const char* m = t + d + 1;
    int md = 0;
    while (md < 3 && digit(m[md])) ++md;
    if ((md != 1 && md != 2) || m[md] != sep) return false;
    const char* y = m + md + 1;
    if (!(digit(y[0]) && digit(y[1]) && digit(y[2]) && digit(y[3]) && y[4] == '\0')) return false;
    day = num(t, d);
    month = num(m, md);
    year = num(y, 4);
    return true;
}

// dd/mm/yyyy exactly, as format_date writes it: reads the numbers the way
// the general reading below would, without its scans. Stops at the first
// character out of place, so it never reads past the text's NUL.
bool read_plain_date(const char* t, int32_t& day, int32_t& month, int32_t& year) {
    static const char kShape[] = "nn/nn/nnnn";
    for (int k = 0; k < 10; ++k)
        if (kShape[k] == 'n' ? !is_digit_char(t[k]) : t[k] != kShape[k]) return false;
    if (t[10] != '\0') return false;
    auto two = [t](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    day = two(0);
    month = two(3);
    year = two(6) * 100 + two(8);
    return true;
}

// The text from column `at`, or the empty text when it is shorter.
const char* from_column(const char* text, size_t at) {
    for (size_t k = 0; k < at; ++k)
        if (text[k] == '\0') return text + k;
    return text + at;
}

}  // namespace

int parse_date(LineContext& line, uint32_t index, Date* date) {
    return parse_date_text(field_text(line, index), date);
}

int parse_date_text(const char* text, Date* date) {
    int32_t day, month, year;
    if (!read_layout(text, day, month, year)) return 0;
    return take_date_numbers(day, month, year, date);
}

// A text too short for dd/mm/yyyy reads its missing parts as 0, so the empty
// text is day -1: before every real date and never 31/12/9999.
int32_t days_between(const char* first, const char* second) {
    auto number_of = [](const char* t) {
        int32_t day, month, year;
        if (!read_plain_date(t, day, month, year)) {
            day = read_int(t, 2);
            month = read_int(from_column(t, 3), 2);
            year = read_int(from_column(t, 6), SIZE_MAX);
        }
        return static_cast<int64_t>(day_number(day, month, year));
    };
    int64_t d = number_of(first) - number_of(second);
    if (d > INT32_MAX) d = INT32_MAX;
    if (d < INT32_MIN) d = INT32_MIN;
    return static_cast<int32_t>(d);
}

const char* format_date(LineContext& line, uint32_t index) {
    Date d{};
    if (!parse_date(line, index, &d)) {
        line.date_buf[0] = '\0';
        return line.date_buf;
    }
    // A parsed date has a two-digit day and month and a four-digit year, so
    // this writes what "%02i/%02i/%04i" would.
    char* b = line.date_buf;
    auto put = [&b](int32_t v, int width) {
        for (int k = width - 1; k >= 0; --k, v /= 10) b[k] = static_cast<char>('0' + v % 10);
        b += width;
    };
    put(d.day, 2);
    *b++ = '/';
    put(d.month, 2);
    *b++ = '/';
    put(d.year, 4);
    *b = '\0';
    return line.date_buf;
}

}  // namespace engine
