// Fixed dates worked out at compile time against the run-time day counts.
#include <gtest/gtest.h>

#include <cstdio>

#include "check/dates.hpp"
#include "check/primitives.hpp"
#include "engine/engine.hpp"
#include "engine/fixed_date.hpp"

namespace {

// The text is read day first and counted from 01/01/1900 as day 0. A month-first reading would
// make 02/01/1900 the first of February, day 31, so the second assertion settles the order as well
// as the origin.
static_assert(engine::FixedDate("01/01/1900").day() == 0);
static_assert(engine::FixedDate("02/01/1900").day() == 1);

TEST(FixedDate, CountsAsDaysBetween) {
    char text[16];
    // 1900 and 2100 divide by 4 but are not leap years, while 2000 and 2400 are, so both century
    // rules are crossed.
    for (int year : {1900, 1901, 1904, 1917, 1992, 2000, 2006, 2008, 2100, 2400, 9999})
        for (int month = 1; month <= 13; ++month)
            for (int day : {1, 15, 28, 29, 30, 31, 99}) {
                // Month 13 and day 99 give texts that are no calendar date. For those the two
                // functions only have to agree with each other.
                std::snprintf(text, sizeof text, "%02d/%02d/%04d", day, month, year);
                EXPECT_EQ(engine::FixedDate::day_of(text), engine::days_between(text, "01/01/1900")) << text;
            }
    for (const char* fixed : {"31/07/2008", "01/08/1992", "31/07/1917", "01/08/2008", "31/07/2006", "31/12/9999",
                              "01/01/1901", "99/99/9999"})
        EXPECT_EQ(engine::FixedDate::day_of(fixed), engine::days_between(fixed, "01/01/1900")) << fixed;
}

// A field's date against fixed dates answers as the day counts of their
// formatted texts do, across leap days, century years and the open end.
TEST(FixedDate, FieldDatesCompareAsTheirDayCounts) {
    // Both members must spell the same date, since date is judged by the day count of text.
    struct Fixed {
        engine::FixedDate date;
        const char* text;
    };
    const Fixed fixed[] = {{"01/01/1900", "01/01/1900"}, {"28/02/1900", "28/02/1900"}, {"01/03/1900", "01/03/1900"},
                           {"29/02/2000", "29/02/2000"}, {"31/07/2008", "31/07/2008"}, {"31/12/2100", "31/12/2100"},
                           {"31/12/9999", "31/12/9999"}};
    char field[16], shown[16];
    for (int year : {1900, 1901, 1904, 1999, 2000, 2008, 2100, 9999})
        for (int month = 1; month <= 12; ++month)
            for (int day : {1, 28, 29, 30, 31}) {
                std::snprintf(field, sizeof field, "%04d%02d%02d", year, month, day);
                const engine::FieldDate date(field);
                // The loops also make days such as 30 February, and whatever FieldDate reports as
                // none is not compared.
                if (date.none()) continue;
                std::snprintf(shown, sizeof shown, "%02d/%02d/%04d", day, month, year);
                for (const Fixed& f : fixed) {
                    // The count is positive when the field's date is the later one: 02/01/1900
                    // against 01/01/1900 gives 1.
                    const int32_t days = engine::days_between(shown, f.text);
                    EXPECT_EQ(date.is(f.date), days == 0) << field << " " << f.text;
                    EXPECT_EQ(date.after(f.date), days > 0) << field << " " << f.text;
                    EXPECT_EQ(date.on_or_before(f.date), days <= 0) << field << " " << f.text;
                }
            }
    // The open end comes after every calendar date.
    const engine::FieldDate open("99999999");
    for (const Fixed& f : fixed) EXPECT_TRUE(open.after(f.date)) << f.text;
}

}  // namespace
