// A rule's fixed date (dd/mm/yyyy) as a day number and a date key, worked
// out when the program is compiled, so a comparison with it reads no text.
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
    if (day <= kMonthLength[month - 1]) return true;
    return month == 2 && day == 29 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0));
}

// The yyyymmdd number of a field date. Over field dates it orders as the
// day number does: both grow through the calendar day by day, and both put
// the open end after every calendar date.
constexpr int32_t date_key(int32_t day, int32_t month, int32_t year) {
    return year * 10000 + month * 100 + day;
}

class FixedDate {
public:
    // Only a dd/mm/yyyy text compiles, and as a key only a field date.
    consteval FixedDate(const char* text) : day_(day_of(text)), key_(key_of(text)) {}
    constexpr int32_t day() const { return day_; }
    // date_key of the date, for comparing with a field's date.
    constexpr int32_t key() const { return key_; }

    // The day number of a dd/mm/yyyy text.
    static constexpr int32_t day_of(const char* t) {
        for (int k = 0; k < 10; ++k) {
            const bool slash = k == 2 || k == 5;
            if (slash ? t[k] != '/' : (t[k] < '0' || t[k] > '9')) throw std::invalid_argument("not dd/mm/yyyy");
        }
        if (t[10] != '\0') throw std::invalid_argument("not dd/mm/yyyy");
        return day_number(two(t, 0), two(t, 3), two(t, 6) * 100 + two(t, 8));
    }

private:
    static constexpr int32_t two(const char* t, int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); }
    // day_of has checked the layout.
    static constexpr int32_t key_of(const char* t) {
        if (!is_field_date(two(t, 0), two(t, 3), two(t, 6) * 100 + two(t, 8)))
            throw std::invalid_argument("not a field date");
        return date_key(two(t, 0), two(t, 3), two(t, 6) * 100 + two(t, 8));
    }

    int32_t day_;
    int32_t key_;
};

}  // namespace engine
