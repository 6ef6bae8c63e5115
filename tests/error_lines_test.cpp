// The buffer formatting of error lines against the printf formats.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "output/error_lines.hpp"

namespace {

using engine::ErrorLine;

// Prints into a fixed 4096-byte buffer and keeps the length snprintf returns. That length is what
// the whole text needs, even when the buffer is too small, so the formatted text must stay below
// 4096 characters. The longest explanation used here has 700 characters and fits easily.
template <class... Args>
std::string printf_text(const char* format, Args... args) {
    std::vector<char> buf(4096);
    const int n = std::snprintf(buf.data(), buf.size(), format, args...);
    return std::string(buf.data(), static_cast<size_t>(n));
}

constexpr char kFiller[] = "    ";

// The data as the fixed and comma layouts show it: "<" + data + ">", or
// "<" + its first 41 characters + "...>".
std::string shown_data(const char* data) {
    // The marks count towards the 40-character column of the fixed layouts. Data of 37 characters
    // shows as 39 and gets one blank of padding, 38 fills the column exactly, and 42 shows as 1 +
    // 41 + 4 = 46 and runs over it.
    const std::string text(data);
    return text.size() > 41 ? "<" + text.substr(0, 41) + "...>" : "<" + text + ">";
}

// Formats one error line in nine layouts, once with printf and once with the engine's writer, and
// compares the two. The batch number reaches only the machine layout and the record number only
// the raw one.
void expect_all_layouts(const ErrorLine& e, unsigned long batch, uint32_t record_number) {
    const std::string shown_text = shown_data(e.data);
    // Points into shown_text, which must stay alive and unchanged until the expected texts below
    // are built.
    const char* shown = shown_text.c_str();
    struct Layout {
        const char* name;
        std::string want;
        // The writers take different arguments, so each row wraps its own in a lambda of this one
        // signature. The lambdas must capture nothing, or they would not convert to a plain
        // function pointer.
        void (*format)(std::string&, const ErrorLine&, unsigned long, uint32_t);
    } layouts[] = {
        {"machine",
         printf_text("%011lu%011lu%-16s%03u%-8s%06u%04u%-40s\n", batch, e.line_number, e.staff_id, e.field_number,
                     e.field_name, e.rule, e.severity, e.data),
         [](std::string& o, const ErrorLine& l, unsigned long b, uint32_t) { engine::write_machine_line(o, b, l); }},
        {"plain",
         printf_text("%08lu %-16s %03u %-8s %06u %04u %s <%s>        %s        %s\n", e.line_number, e.staff_id,
                     e.field_number, e.field_name, e.rule, e.severity, e.short_text, e.data, kFiller, kFiller),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_plain_line(o, l, false); }},
        {"plain contract",
         printf_text("%08lu %-16s %-20s %03u %-8s %06u %04u %s <%s>        %s        %s\n", e.line_number, e.staff_id,
                     e.contract_id, e.field_number, e.field_name, e.rule, e.severity, e.short_text, e.data, kFiller,
                     kFiller),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_plain_line(o, l, true); }},
        {"database",
         printf_text("%08lu %-16s %03u %-8s %06u %04u %s <%100s>        %s        %s\n", e.line_number, e.staff_id,
                     e.field_number, e.field_name, e.rule, e.severity, e.short_text, e.data, kFiller, kFiller),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_database_line(o, l); }},
        {"raw",
         printf_text("%08lu %-16s %02u %03u %-8s %06u %04u %s <%s> %s %s\n", e.line_number, e.staff_id, record_number,
                     e.field_number, e.field_name, e.rule, e.severity, e.short_text, e.data, kFiller, kFiller),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t r) { engine::write_raw_line(o, l, r); }},
        {"fixed",
         printf_text("%08lu %-16s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number, e.staff_id, e.field_number,
                     e.field_name, e.rule, e.severity, shown, e.explanation),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_fixed_line(o, l, false); }},
        {"fixed contract",
         printf_text("%08lu %-16s %-20s %03u %-8s %06u %04u %-40s %-500s\n", e.line_number, e.staff_id, e.contract_id,
                     e.field_number, e.field_name, e.rule, e.severity, shown, e.explanation),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_fixed_line(o, l, true); }},
        {"comma",
         printf_text("%08lu,\"%-s\",%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number, e.staff_id, e.field_number,
                     e.field_name, e.rule, e.severity, shown, e.explanation),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_comma_line(o, l, false); }},
        {"comma contract",
         printf_text("%08lu,\"%-s\",%-s,%03u,%-s,%06u,%04u,\"%-s\",\"%-s\"\n", e.line_number, e.staff_id, e.contract_id,
                     e.field_number, e.field_name, e.rule, e.severity, shown, e.explanation),
         [](std::string& o, const ErrorLine& l, unsigned long, uint32_t) { engine::write_comma_line(o, l, true); }},
    };
    for (const Layout& layout : layouts) {
        std::string out = "before|";  // appends keep what is there
        layout.format(out, e, batch, record_number);
        // The prefix is part of the expected text, so a writer that assigned to the string instead
        // of appending would fail here. The layout name tells which of the nine differs, as the
        // loop goes on after a mismatch.
        EXPECT_EQ(out, "before|" + layout.want) << layout.name;
    }
}

TEST(ErrorLineFormat, MatchesThePrintfFormats) {
    const std::string long_text(700, 'y');
    // 41 is the longest data shown whole, and 45 and 120 are cut in the fixed and comma layouts.
    // In the database layout, which aligns right in 100 columns, 45 characters get 55 blanks in
    // front while 120 run over the column.
    const std::string data45(45, 'd'), data41(41, 'd'), data120(120, 'd');
    struct Case {
        unsigned long line;
        const char* staff;
        const char* contract;
        uint32_t field;
        const char* name;
        uint32_t rule;
        uint32_t severity;
        const char* data;
        const char* short_text;
        const char* explanation;
    } cases[] = {
        {1, "123456789012", "C1", 4, "STAFFID", 31546, 99, "12A", "Bad id", "The staff identifier is wrong"},
        {0, "", "", 0, "", 0, 0, "", "", ""},  // everything empty or zero
        {123456789012ul, "12345678901234567", "123456789012345678901", 1234, "LONGNAME9", 1234567, 12345,
         data45.c_str(), "x", long_text.c_str()},  // every value wider than its column
        {50, "S", "C", 32, "CCPROP3", 31001, 9, data41.c_str(), "", "w"},
        {7, "S", "C", 9, "GRADE", 1, 99, data120.c_str(), "", ""},
    };
    // The cases hold bare pointers into the strings declared above, so those strings have to
    // outlive this loop.
    for (const Case& c : cases) {
        ErrorLine e{c.line, c.staff,    c.contract, c.field,      c.name,
                    c.rule, c.severity, c.data,     c.short_text, c.explanation};
        SCOPED_TRACE(std::string("data ") + c.data);
        // A zero batch must come out as eleven zeros in the machine layout.
        expect_all_layouts(e, 0, 42);
        expect_all_layouts(e, 99999999, 41);
        // Fourteen digits are wider than the eleven-digit batch column. A printf width is a
        // minimum, so every digit must appear. Record number 7 makes the raw layout pad to "07",
        // which 41 and 42 do not.
        expect_all_layouts(e, 12345678901234ul, 7);
    }
}

// The expected texts are spelled out here and not taken from shown_data, so a mistake in that
// helper cannot hide the same mistake in the writer.
TEST(ErrorLineFormat, ShownDataKeepsAtMost41Characters) {
    const struct {
        size_t length;
        std::string expected;
    } cases[] = {
        {0, "<>"},
        {41, "<" + std::string(41, 'a') + ">"},
        {42, "<" + std::string(41, 'a') + "...>"},
        {45, "<" + std::string(41, 'a') + "...>"},
        {127, "<" + std::string(41, 'a') + "...>"},
    };
    for (const auto& c : cases) {
        const std::string data(c.length, 'a');
        const ErrorLine e{1, "S", "C", 1, "F", 1, 10, data.c_str(), "", ""};
        std::string out;
        engine::write_fixed_line(out, e, false);
        // The blanks on both sides pin the whole text, so extra characters before "<" or after ">"
        // would fail. The one behind is padding for "<>" and the column separator for the longer
        // texts.
        EXPECT_NE(out.find(" " + c.expected + " "), std::string::npos) << c.length << ": " << out;
    }
}

TEST(ErrorLineFormat, MatchesThePrintfFormatsOnRandomValues) {
    // The fixed seed gives a build the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    // Gives 0 to max characters with codes 32 to 126. Quotes, commas and percent signs turn up,
    // but never a zero byte, which would end the text early for printf.
    auto text = [&](size_t max) {
        std::string s(rng() % (max + 1), ' ');
        for (char& ch : s) ch = static_cast<char>(' ' + rng() % 95);
        return s;
    };
    // The random shift of 0 to 63 bits spreads the values over all magnitudes. Without it nearly
    // all would have 18 digits or more, and padding with zeros would hardly be tested. A shift of
    // 64 would be undefined, hence the remainder.
    auto number = [&]() -> uint64_t { return rng() >> (rng() % 64); };
    for (int n = 0; n < 2000; ++n) {
        // Each maximum lies above its column width, such as 20 against 16 for staff and 600
        // against 500 for the explanation, so both padded and overflowing values occur.
        const std::string staff = text(20), contract = text(24), name = text(10), data = text(130),
                          short_text = text(40), explanation = text(600);
        ErrorLine e{static_cast<unsigned long>(number()),
                    staff.c_str(),
                    contract.c_str(),
                    static_cast<uint32_t>(number()),
                    name.c_str(),
                    static_cast<uint32_t>(number()),
                    static_cast<uint32_t>(number()),
                    data.c_str(),
                    short_text.c_str(),
                    explanation.c_str()};
        expect_all_layouts(e, static_cast<unsigned long>(number()), static_cast<uint32_t>(number()));
        // Stops at the first bad round, as one fault could otherwise report up to nine mismatches
        // in each of 2000 rounds.
        if (HasFailure()) return;
    }
}

}  // namespace
