// A rule's fixed date (dd/mm/yyyy) as a day number, worked out when the
// program is compiled, so a comparison with it reads no text.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace engine {

// The day number of a date, 01/01/1900 being day 0: the years from 1900
// count 365 days and every fourth one more (so 1900 counts 366), a month
// past December counts the whole year, and years before 1900 add nothing.
constexpr int32_t day_number(int32_t day, int32_t month, int32_t year) {
    constexpr int32_t kDaysBefore[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    int64_t n = 0;
    if (year > 1900) n += (static_cast<int64_t>(year) - 1900) * 365 + (static_cast<int64_t>(year) - 1) / 4 - 1899 / 4;
    const bool leap = year >= 0 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0));
    const int32_t months = month > 12 ? 12 : month - 1;
    if (months > 0) n += kDaysBefore[months] + (months >= 2 && leap ? 1 : 0);
    n += static_cast<int64_t>(day) - 1;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return static_cast<int32_t>(n);
}

// The numbers of a date a field may hold: a calendar date from 1900 to
// 9999, or the open end 99/99/9999.
constexpr bool is_field_date(int32_t day, int32_t month, int32_t year) {
    if (day == 99 && month == 99 && year == 9999) return true;
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    constexpr int32_t kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    return day <= kMonthLength[month - 1] + (month == 2 && leap ? 1 : 0);
}

class FixedDate {
public:
    // Only a dd/mm/yyyy text compiles.
    consteval FixedDate(const char* text) : day_(day_of(text)) {}
    constexpr int32_t day() const { return day_; }

    // The day number of a dd/mm/yyyy text.
    static constexpr int32_t day_of(const char* t) {
        for (int k = 0; k < 10; ++k) {
            const bool slash = k == 2 || k == 5;
            if (slash ? t[k] != '/' : (t[k] < '0' || t[k] > '9')) throw std::invalid_argument("not dd/mm/yyyy");
        }
        if (t[10] != '\0') throw std::invalid_argument("not dd/mm/yyyy");
        auto two = [t](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
        return day_number(two(0), two(3), two(6) * 100 + two(8));
    }

private:
    int32_t day_;
};

}  // namespace engine
