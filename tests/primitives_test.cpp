// Field-check primitives on records set up in-process.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "check/dates.hpp"
#include "check/historic_institutions.hpp"
#include "check/primitives.hpp"
#include "contract_record.hpp"
#include "engine/pass_check.hpp"
#include "engine_fixture.hpp"

namespace {

using namespace engine;

// Contract field indexes used below, with their widths.
constexpr uint32_t kStaffId = 3;    // 13
constexpr uint32_t kContId = 4;     // 20
constexpr uint32_t kConFte = 8;     // 5
constexpr uint32_t kGrade = 10;     // 2
// Indexes count from 0, one less than the field number in reports, where SPOINT is printed as 016.
constexpr uint32_t kSpoint = 15;    // 3
constexpr uint32_t kStartCon = 21;  // 8

// The contract record with STARTCON typed as a date, as no shipped field is.
struct DatedContract {
    // def.fields points into this vector, so the object must outlive any run built on def, and a
    // copied DatedContract would still point at the original's storage.
    std::vector<FLD> fields;
    RecordDef def;
    DatedContract() : fields(contract::record().fields, contract::record().fields + contract::record().field_count) {
        fields[kStartCon].type = kDate;
        // The whole definition is copied first and its field pointer redirected after; in the
        // other order the copy would bring back the shared table, without the date type.
        def = contract::record();
        def.fields = fields.data();
    }
};

// Holds one run on the contract record. A test loads a field's text with put() and then calls a
// primitive on line(); each test gets a fresh fixture, so no loaded text passes from one test to
// another.
class Primitives : public ::testing::Test {
protected:
    // A comma-separated record whose field `index` holds `value`, all
    // others empty, split as the main loop would.
    void put(uint32_t index, const std::string& value) {
        // The text starts as the record type and gains one comma per further field, so n fields
        // come out with n - 1 commas. The value is not quoted: a comma inside it ends the field
        // early.
        const uint32_t n = run_.def().field_count;
        std::string text = "93042";
        for (uint32_t k = 1; k < n; ++k) text += "," + (k == index ? value : std::string());
        // Field 0 is outside the loop's reach, so its value replaces the five characters of the
        // record type instead.
        if (index == 0) text = value + text.substr(5);
        // A failed ASSERT here returns from put() alone; the calling test goes on with whatever
        // the line then holds.
        ASSERT_TRUE(run_.load(text).empty());
    }
    LineContext& line() { return run_.line(); }

    enginetest::TestRun run_{contract::record()};
};

// The text must fill the field's width exactly, consist of digits only and lie within bounds that
// are both inclusive.
TEST_F(Primitives, NumericInRange) {
    struct Case {
        uint32_t index;
        const char* text;
        uint32_t lo, hi;
        int want;
    };
    // SPOINT is 3 wide: "005" has three digits and the value 5, equal to the upper bound, so it
    // passes. "5" has the same value but one character, and "0055" would be 55, inside 3..55, yet
    // has four; both fail on width alone. In the twenty-digit cases the range covers all 32-bit
    // values, so a wrapped total would pass whatever it came to.
    const Case cases[] = {
        {kSpoint, "005", 3, 5, 1},
        {kSpoint, "003", 3, 5, 1},
        {kSpoint, "002", 3, 5, 0},
        {kSpoint, "006", 3, 5, 0},
        {kSpoint, "5", 3, 5, 0},  // narrower than the field
        {kSpoint, "0-5", 3, 5, 0},
        {kSpoint, "  5", 3, 5, 0},  // padded
        {kSpoint, "+05", 3, 5, 0},
        {kSpoint, "", 0, 5, 0},
        {kSpoint, "0055", 3, 55, 0},  // wider than the field
        {kGrade, "7", 0, 99, 0},
        {kGrade, "7 ", 0, 99, 0},
        {kGrade, "07", 0, 99, 1},
        {kGrade, "00", 0, 0, 1},
        // Twenty digits exceed any 32-bit bound instead of wrapping into it.
        {kContId, "00000000004294967296", 0, UINT32_MAX, 0},
        {kContId, "99999999999999999999", 0, UINT32_MAX, 0},
        {kContId, "00000000004294967295", 0, UINT32_MAX, 1},
    };
    for (const Case& c : cases) {
        put(c.index, c.text);
        EXPECT_EQ(numeric_in_range(line(), c.index, c.lo, c.hi), c.want)
            << '"' << c.text << "\" in " << c.lo << ".." << c.hi;
    }
    EXPECT_EQ(numeric_in_range(line(), 999, 0, 9), 0);  // no such field
}

// The mask must account for the whole text, so seven digits fail against eight n's. An unmarked x
// matches nothing, which is why the slashes in the date mask each carry a ? before them. A
// backslash marks the next character in the same way: \nn wants the letter n and then a digit.
// Masks and texts are passed directly, so no record is loaded.
TEST_F(Primitives, MatchMask) {
    struct Case {
        const char* mask;
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"nn?/nn?/nnnn", "01/02/2008", 1},
        {"nn?/nn?/nnnn", "01-02-2008", 0},
        {"Cnn", "I06", 1},
        {"Cnn", "I6", 0},
        {"Cnn", "106", 0},
        {"nnnnnnnn", "1234567", 0},
        {"nnnnnnnn", "12345678", 1},
        {"AAA", "a1Z", 1},
        {"AAA", "a-Z", 0},
        {"w", " ", 1},
        {"w", "\t", 1},
        {"w", "x", 0},
        {"\\nn", "n5", 1},
        {"\\nn", "55", 0},
        {"x", "x", 0},     // not an element: matches nothing
        {"C", "\xC9", 0},  // no class above 127
        {"A", "\xB2", 0},
        {"", "", 1},
        {"n", "", 0},
        {"n?", "1", 1},  // a dangling marker is only counted
    };
    for (const Case& c : cases) EXPECT_EQ(match_mask(c.mask, c.text), c.want) << c.mask << " vs " << c.text;
}

TEST_F(Primitives, ParseDate) {
    struct Case {
        const char* text;
        int want;
        Date date;
    };
    // Day and month may have one or two digits when separated, while the unseparated form is year,
    // month, day. Both "1/2/2008" and "20080201" are eight characters long, so length alone cannot
    // tell the forms apart. The nines stand only as a complete set: 99 in just the day or just the
    // month is refused. 29/02/1900 fails because 1900 divides by 100 but not by 400.
    const Case cases[] = {
        {"29/02/2008", 1, {2008, 2, 29}},
        {"29/02/1900", 0, {}},
        {"29/02/2000", 1, {2000, 2, 29}},
        {"29/02/2100", 0, {}},
        {"31/04/2008", 0, {}},
        {"00/04/2008", 0, {}},
        {"1/2/2008", 1, {2008, 2, 1}},
        {"1/12/2008", 1, {2008, 12, 1}},
        {"31/1/2008", 1, {2008, 1, 31}},
        {"1-2-2008", 1, {2008, 2, 1}},
        {"01-02-2008", 1, {2008, 2, 1}},
        {"20080201", 1, {2008, 2, 1}},
        {"20081301", 0, {}},
        {"19000229", 0, {}},
        {"2008-02-01", 0, {}},
        {"01/02/08", 0, {}},
        {"01/01/1899", 0, {}},
        {"01/01/1900", 1, {1900, 1, 1}},
        {"31/12/9999", 1, {9999, 12, 31}},
        {"99/99/9999", 1, {9999, 99, 99}},
        {"99-99-9999", 1, {9999, 99, 99}},
        {"99999999", 1, {9999, 99, 99}},
        {"99/12/9999", 0, {}},
        {"01/99/9999", 0, {}},
        {" 1/2/2008", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        // STARTCON is 8 wide, but a comma-separated field keeps its full text, so ten-character
        // dates reach the parser uncut.
        put(kStartCon, c.text);
        // No expected date contains a 7, so a parser that reports success without filling in a
        // member is caught.
        Date d{7, 7, 7};
        ASSERT_EQ(parse_date(line(), kStartCon, &d), c.want) << c.text;
        // A null result pointer asks for validity alone and must give the same answer.
        EXPECT_EQ(parse_date(line(), kStartCon, nullptr), c.want) << c.text;
        if (c.want) {
            EXPECT_EQ(d.year, c.date.year) << c.text;
            EXPECT_EQ(d.month, c.date.month) << c.text;
            EXPECT_EQ(d.day, c.date.day) << c.text;
        }
    }
}

// Day 0 is 01/01/1900. The result is the day less one, plus the days of the months before it, plus
// those of the years before it; the arguments are not checked for being a real date.
TEST_F(Primitives, DayNumber) {
    struct Case {
        int32_t day, month, year, want;
    };
    // For 31/07/2008 that is 30 + 182 + 39447 = 39659, where 182 is January to June in a leap year
    // and 39447 the years 1900 to 2007. For 31/12/9999 it is 30 + 334 + 8099 * 365 + 2025 =
    // 2958524, the 2025 being one extra day for each fourth year from 1900 to 9996. Month 13 adds
    // the full 366 days of 2008.
    const Case cases[] = {
        {1, 1, 1900, 0},
        {1, 3, 1900, 59},
        {1, 1, 1901, 366},  // 1900 counts 366 days as a whole year
        {31, 7, 2008, 39659},
        {31, 12, 9999, 2958524},
        {99, 99, 9999, 2958524 + 99},  // a month past December is the whole year
        {1, 13, 2008, 39447 + 366},
        {5, 1, 1850, 4},      // years before 1900 add nothing
        {1, 0, 2008, 39447},  // month below 2 adds no month
        {0, 0, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(day_number(c.day, c.month, c.year), c.want) << c.day << '/' << c.month << '/' << c.year;
}

// The result is the first date minus the second, so a later first date gives a positive number.
// The step from 28 February to 1 March is 2 days in 2008 and 1 in 2100, which is no leap year. The
// open end 99/99/9999 comes 99 days after the last real date, as in DayNumber.
TEST_F(Primitives, DaysBetween) {
    EXPECT_EQ(days_between("01/08/2008", "31/07/2008"), 1);
    EXPECT_EQ(days_between("31/07/2008", "01/08/2008"), -1);
    EXPECT_EQ(days_between("31/12/9999", "31/12/9999"), 0);
    EXPECT_EQ(days_between("01/03/2008", "28/02/2008"), 2);
    EXPECT_EQ(days_between("01/03/2100", "28/02/2100"), 1);
    EXPECT_EQ(days_between("99/99/9999", "31/12/9999"), 99);

    // The empty text (a date that does not parse) lies before every date,
    // whatever was compared before it.
    const int32_t empty_vs_open_end = days_between("", "31/12/9999");
    EXPECT_NE(empty_vs_open_end, 0);
    EXPECT_LT(empty_vs_open_end, 0);
    EXPECT_LT(days_between("", "31/07/2008"), 0);
    EXPECT_LT(days_between("", "01/01/1900"), 0);
    // The result is dropped. The call puts two other dates between the equal comparisons, so that
    // anything kept from one call to the next would show up as a changed answer.
    days_between("99/99/9999", "01/01/1900");
    EXPECT_EQ(days_between("", "31/12/9999"), empty_vs_open_end);

    // Short or odd texts never read past their end.
    for (const char* t : {"3", "31/1", "31/12/", "31/12/99999999999", "ab/cd/efgh"})
        EXPECT_NE(days_between(t, "31/12/9999"), 0) << t;
}

// Each accepted form comes out as dd/mm/yyyy, the form days_between() is given above. A date that
// does not parse, such as 30 February in "20080230", gives an empty string and not a null pointer,
// which EXPECT_STREQ would tell apart.
TEST_F(Primitives, FormatDate) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"1-2-2008", "01/02/2008"}, {"20080201", "01/02/2008"}, {"31/12/9999", "31/12/9999"},
        {"99999999", "99/99/9999"}, {"20080230", ""},           {"junk", ""},
    };
    for (const Case& c : cases) {
        put(kStartCon, c.text);
        EXPECT_STREQ(format_date(line(), kStartCon), c.want) << c.text;
    }
}

TEST_F(Primitives, StaffidCheckDigit) {
    struct Case {
        const char* text;
        int want;
    };
    // The same digits need check digit 6 after "07" but 7 after "XX" or "0X", because the 7 in
    // second place no longer adds its share. With "X7" it stays 6, since the 0 that X replaces
    // added nothing either.
    const Case cases[] = {
        {"XX12345678907", 1}, {"0712345678906", 1},
        {"0000000000000", 1}, {"0712345678905", 0},
        {"X712345678906", 1},                        // X adds nothing
        {"0X12345678907", 1}, {"07X2345678906", 0},  // X only in the first two places
        {"071234567890", 0},                         // too short
        {"07123456789 6", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        put(kStaffId, c.text);
        EXPECT_EQ(staffid_check_digit(line(), kStaffId), c.want) << c.text;
    }
}

// Century years are leap years only when they divide by 400, which separates 2000 from 1900.
TEST_F(Primitives, IsLeapYear) {
    EXPECT_EQ(is_leap_year(2008), 1);
    EXPECT_EQ(is_leap_year(2000), 1);
    EXPECT_EQ(is_leap_year(1900), 0);
    EXPECT_EQ(is_leap_year(2007), 0);
}

TEST_F(Primitives, PercentInRange) {
    struct Case {
        const char* text;
        uint32_t lo;
        int want;
    };
    // The lower bound counts tenths: 000.1 is 1 and passes a bound of 1, while 000.0 does not. The
    // upper end is fixed at 100.0. All five characters of the form 000.0 are required, so "50.0"
    // is too short; "050,0" is split at its comma and leaves just "050" in the field.
    const Case cases[] = {
        {"000.0", 1, 0}, {"000.1", 1, 1}, {"100.0", 1, 1}, {"100.1", 1, 0}, {"50.0", 1, 0},  {"050.0", 1, 1},
        {"000.0", 0, 1}, {"050,0", 0, 0}, {"050.", 0, 0},  {"", 0, 0},      {"999.9", 0, 0},
    };
    for (const Case& c : cases) {
        put(kConFte, c.text);
        EXPECT_EQ(percent_in_range(line(), kConFte, c.lo), c.want) << c.text << " lo " << c.lo;
    }
}

TEST_F(Primitives, PrintableWithin) {
    struct Case {
        std::string text;
        int want;
    };
    // Printable means codes 32 to 127 with both ends included, so the delete character passes and
    // a tab does not. The length must be from 1 to the given limit, here 20.
    const Case cases[] = {
        {std::string(20, 'a'), 1},
        {std::string(21, 'a'), 0},
        {"a\tb", 0},
        {"", 0},
        {"~\x7f", 1},
        {"caf\xE9", 0},
        {" ", 1},
    };
    for (const Case& c : cases) {
        put(kContId, c.text);
        EXPECT_EQ(printable_within(line(), kContId, 20), c.want) << c.text;
    }
}

TEST_F(Primitives, HistoricInstitution) {
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"1005", 0}, {"1006", 1}, {"3001", 1}, {"1211", 0}, {"1001", 1},  {"1210", 1},  {"1093", 0},  {"1130", 0},
        {"1166", 0}, {"1000", 0}, {"0006", 0}, {"", 0},     {"10061", 0}, {"1006 ", 0}, {" 1006", 0}, {"006", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(historic_institution(c.text), c.want) << c.text;

    // The table test answers exactly as a scan of the published list would.
    const auto list = historic_list();
    EXPECT_EQ(list.size(), 208u);
    EXPECT_EQ(list[0], 1001);
    EXPECT_EQ(list[1], 1001);
    for (int v = 0; v < 10000; ++v) {
        char text[8];
        // Four digits with leading zeros, since the function accepts no shorter text: 6 becomes
        // "0006".
        std::snprintf(text, sizeof text, "%04d", v);
        int scan = 0;
        for (uint16_t e : list) scan |= e == v;
        ASSERT_EQ(historic_institution(text), scan) << text;
    }
}

// Text is filled with blanks or cut to the field's width. A date field is the exception: it is
// shown as dd/mm/yyyy, two characters more than STARTCON's 8.
TEST_F(Primitives, PaddedFieldText) {
    put(kGrade, "A");
    EXPECT_STREQ(padded_field_text(line(), kGrade), "A ");
    put(kContId, std::string(30, 'c'));  // the fixed text is the field's width
    EXPECT_STREQ(padded_field_text(line(), kContId), std::string(20, 'c').c_str());

    // Declared before dated_run and therefore destroyed after it, as the run's definition points
    // into this object's field table.
    const DatedContract dated;
    enginetest::TestRun dated_run(dated.def);
    // put() loads the fixture's own run, where STARTCON is not a date, so this run needs a loader
    // of its own.
    auto put_date = [&](const char* value) {
        std::string text = "93042";
        for (uint32_t k = 1; k < dated.def.field_count; ++k) text += "," + std::string(k == kStartCon ? value : "");
        ASSERT_TRUE(dated_run.load(text).empty());
    };
    put_date("20080201");
    EXPECT_STREQ(padded_field_text(dated_run.line(), kStartCon), "01/02/2008");  // longer than 8, not cut
    put_date("junk");
    // An unreadable date is not echoed: the eight blanks are the field's width filled from
    // nothing.
    EXPECT_STREQ(padded_field_text(dated_run.line(), kStartCon), "        ");
}

}  // namespace

// The pass test's word-at-a-time readings against the character-by-character
// ones, over one field held in a buffer with the read-ahead after it.
class PassWords : public ::testing::Test {
protected:
    // The field's text is the buffer's first n characters.
    PassCheck& field(uint32_t n, int32_t width) {
        // Width and text length are set separately so that a test can make them disagree. The
        // check is built on pointers to these members, and each call replaces it, so a returned
        // reference lasts only until the next call.
        row_.length = width;
        span_ = FieldSpan{buf_, n, buf_};
        check_.emplace(PassRecord{&span_, &row_, &codes_, CodeKeys{}, Countries{}});
        return *check_;
    }
    // The extra bytes keep a whole-word read that starts near the end of a 16-character text
    // inside the buffer.
    char buf_[16 + PassCheck::kReadAhead] = {};

private:
    FLD row_{};
    FieldSpan span_{};
    CodeKeys codes_{};
    std::optional<PassCheck> check_;
};

TEST_F(PassWords, DigitsAndPrintablesAreSeenAtEveryPositionWhateverFollows) {
    // The tails include the neighbours of the digits, '/' and ':', a real digit and codes just
    // outside the printable range, so a check that looks beyond n gives a wrong answer for some of
    // them.
    for (const char tail : {'\0', '/', ':', '5', '\x1f', '\xff'})
        for (uint32_t n = 1; n <= 16; ++n)
            for (uint32_t at = 0; at < n; ++at)
                for (int b = 0; b < 256; ++b) {
                    // The order matters: tail everywhere, then n nines, then the one byte under
                    // test. As the other characters are valid, that byte alone decides both
                    // answers.
                    std::memset(buf_, tail, sizeof buf_);
                    std::memset(buf_, '9', n);
                    buf_[at] = static_cast<char>(b);
                    ASSERT_EQ(all_digits(buf_, n), b >= '0' && b <= '9') << n << " " << at << " " << b;
                    const bool printable = b >= 32 && b <= 127;
                    // Longer texts are covered by two words that may overlap: for n = 11 they are
                    // characters 0 to 7 and 3 to 10, neither touching the tail. Up to 8 characters
                    // one word is enough, with first_lanes(n) leaving out the bytes after the
                    // text.
                    const bool n_printable = n > 8 ? printable_lanes(text_word(buf_), ~uint64_t{0}) &&
                                                         printable_lanes(text_word(buf_ + n - 8), ~uint64_t{0})
                                                   : printable_lanes(text_word(buf_), first_lanes(n));
                    ASSERT_EQ(n_printable, printable) << n << " " << at << " " << b;
                }
}

TEST_F(PassWords, DigitsReadAsTheirNumber) {
    for (const char* digits : {"0", "7", "09", "99", "100", "0300000", "0001000", "12345678", "99999999", "00000001"}) {
        // Filling with x and copying no terminator means that only n can tell the conversion where
        // to stop.
        std::memset(buf_, 'x', sizeof buf_);
        const uint32_t n = static_cast<uint32_t>(std::strlen(digits));
        std::memcpy(buf_, digits, n);
        EXPECT_EQ(digits_value(buf_, n), std::stoul(digits)) << digits;
    }
}

TEST_F(PassWords, EightDigitDatesAndCheckDigitsReadAsTheirTexts) {
    uint64_t seed = 12345;
    auto next_digit = [&seed] {
        // A fixed seed makes each run repeat the same digits. The unsigned product wraps modulo
        // 2^64, and the shift takes the high bits because the low ones of such a generator repeat
        // after short periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<char>('0' + (seed >> 33) % 10);
    };
    for (int round = 0; round < 20000; ++round) {
        std::memset(buf_, '\0', sizeof buf_);
        for (int k = 0; k < 13; ++k) buf_[k] = next_digit();
        // Multiples of six get the leap year 2000, the other multiples of three get 1999.
        if (round % 3 == 0) std::memcpy(buf_, round % 2 ? "1999" : "2000", 4);  // plausible years
        // The first 8 characters as a date, the whole 13 as an identifier.
        const char saved = buf_[8];
        // parse_date_text() gets no length, so the text must end after eight characters. The ninth
        // digit is put back before the identifier check, which needs all 13.
        buf_[8] = '\0';
        Date fast{}, text{};
        const int fast_ok = parse_date(field(8, 8), 0, &fast);
        ASSERT_EQ(fast_ok, parse_date_text(buf_, &text)) << buf_;
        // Compared after failures too, so both parsers must leave the same values behind for a
        // date they refuse.
        ASSERT_TRUE(fast.year == text.year && fast.month == text.month && fast.day == text.day) << buf_;
        buf_[8] = saved;
        ASSERT_EQ(staffid_check_digit(field(13, 13), 0), staffid_text_check_digit(buf_, 13)) << buf_;
        // Thirteen characters in a field 12 wide are refused whatever their check digit.
        ASSERT_EQ(staffid_check_digit(field(13, 12), 0), 0) << buf_;
    }
}
