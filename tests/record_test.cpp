// Splitting lines into fields, shape checks, and the field operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "engine_fixture.hpp"
#include "reference/code_loaders.hpp"

namespace {

using engine::InputFormat;

constexpr int kFields = 32;

// A contract line with field k holding "f<k+1>", comma-joined.
std::string csv_line(int count, const std::string& sep = ",") {
    std::string line;
    for (int k = 0; k < count; ++k) {
        if (k) line += sep;
        line += k == 0 ? "93042" : "f" + std::to_string(k + 1);
    }
    return line;
}

class RecordTest : public ::testing::Test {
protected:
    // Loads text as the main loop would and splits it. Returns whether the
    // split reported a data structure error; message() is the one a run
    // would end with (under -y, the last one reported).
    bool split(const std::string& text, InputFormat format = InputFormat::comma, bool allow = false,
               unsigned long line_number = 1) {
        run_.settings().input_format = format;
        run_.settings().allow_structure_errors = allow;
        const std::vector<std::string> reported = run_.load(text, line_number);
        message_ = reported.empty() ? "" : allow ? reported.back() : reported.front();
        return !reported.empty();
    }
    engine::LineContext& rec() { return run_.line(); }
    std::string text(uint32_t i) { return engine::field_text(rec(), i); }
    std::string fixed(uint32_t i) { return engine::field_fixed(rec(), i); }
    std::string message() { return message_; }

    enginetest::TestRun run_{contract::record()};
    std::string message_;
};

TEST_F(RecordTest, CsvFieldTexts) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::pair<uint32_t, std::string>> expect;
    };
    const std::string extra = csv_line(kFields) + ",a,b,,c";
    const std::vector<Case> cases = {
        {"plain", csv_line(kFields), {{0, "93042"}, {1, "f2"}, {31, "f32"}}},
        {"extra commas stay in the last field", extra, {{30, "f31"}, {31, "f32,a,b,,c"}}},
        {"quoted first fields",
         "\"93042\",\"1234\"," + csv_line(kFields).substr(9),
         {{0, "93042"}, {1, "1234"}, {2, "f3"}}},
        {"two quotes make an empty field", "93042,\"\",f3," + csv_line(kFields).substr(12), {{1, ""}, {2, "f3"}}},
        {"quoted comma does not split", "93042,\"a,b\"," + csv_line(kFields).substr(9), {{1, "a,b"}, {2, "f3"}}},
        {"quoted last field", csv_line(kFields - 1) + ",\"z\"", {{31, "z"}}},
        {"mid-field quote run", "93042,a\"b\",f3," + csv_line(kFields).substr(12), {{1, "a\"b"}, {2, "f3"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(split(c.line)) << message();
        for (const auto& [i, want] : c.expect) EXPECT_EQ(text(i), want) << "field " << i;
    }
    split("\"93042\",x");
    EXPECT_EQ(rec().starts[0], 1);
}

TEST_F(RecordTest, CsvShapeErrors) {
    EXPECT_TRUE(split("\"AB\"C,1"));
    EXPECT_EQ(message(), "Illegal character (\") in Data File\n");

    EXPECT_TRUE(split(csv_line(20), InputFormat::comma, false, 3));
    EXPECT_EQ(message(), "Only 20 fields in Line 00000003\n");

    // Variant record types get no shape check.
    EXPECT_FALSE(split("93942" + csv_line(20).substr(5)));
    EXPECT_FALSE(split("93"));

    // Under -y a broken quote is followed by the count check with -1.
    EXPECT_TRUE(split("93042,\"AB\"C,x", InputFormat::comma, true));
    EXPECT_EQ(message(), "Only -1 fields in Line 00000001\n");

    EXPECT_TRUE(split("", InputFormat::comma, false, 7));
    EXPECT_EQ(message(), "Zero length line(ln= 00000007) in Data File.");
}

// Fields a short line does not reach read as empty, whatever an earlier line held.
TEST_F(RecordTest, MissingFieldsReadEmpty) {
    split(csv_line(kFields));
    EXPECT_TRUE(split(csv_line(3), InputFormat::comma, true));
    for (uint32_t i = 3; i < kFields; ++i) {
        EXPECT_EQ(text(i), "") << i;
        EXPECT_EQ(fixed(i), "") << i;
        EXPECT_EQ(engine::field_long(rec(), i), 0) << i;
        EXPECT_STREQ(engine::field_part(rec(), i, 0, 5), "") << i;
    }
    EXPECT_EQ(text(2), "f3");

    split(csv_line(kFields, "\t"), InputFormat::tab);
    split("93042\tab", InputFormat::tab);
    EXPECT_EQ(text(1), "ab");
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(31), "");

    // A broken quote leaves the rest of the record empty too.
    split(csv_line(kFields));
    split("93942,\"AB\"C,x,y", InputFormat::comma, true);
    EXPECT_EQ(text(2), "");
    EXPECT_EQ(text(3), "");
}

TEST_F(RecordTest, ShortLineLosesClosingQuote) {
    EXPECT_FALSE(split("93942,\"XX\""));
    EXPECT_EQ(text(1), "XX");
    EXPECT_FALSE(split("93942,\"\""));
    EXPECT_EQ(text(1), "");
    // An opening quote alone is not a closing one.
    EXPECT_FALSE(split("93942,\""));
    EXPECT_EQ(text(1), "");

    // The same rule on a small column table, as the reference loaders use it.
    int32_t starts[3] = {};
    char columns[] = "TERMS,\"1\"";
    EXPECT_EQ(engine::split_csv_line(columns, starts, 3), 2);
    EXPECT_STREQ(columns + starts[1], "1");
    EXPECT_STREQ(columns + starts[2], "");
}

TEST_F(RecordTest, TabSplit) {
    std::string line = csv_line(kFields, "\t") + "\tmore\tstill";
    EXPECT_FALSE(split(line, InputFormat::tab));
    EXPECT_EQ(text(0), "93042");
    EXPECT_EQ(text(30), "f31");
    EXPECT_EQ(text(31), "f32\tmore\tstill");
    // Quotes are ordinary and nothing is checked.
    EXPECT_FALSE(split("93042\t\"a\"", InputFormat::tab));
    EXPECT_EQ(text(1), "\"a\"");
}

// A 126-character fixed-length contract line; field k filled with its letter.
std::string fixed_line() {
    std::string line;
    const auto& def = contract::record();
    for (uint32_t i = 0; i < def.field_count; ++i) line += std::string(def.fields[i].length, char('A' + i % 26));
    return line.replace(0, 5, "93042");
}

TEST_F(RecordTest, FixedTrimming) {
    std::string line = fixed_line();
    ASSERT_EQ(line.size(), 126u);
    line.replace(5, 4, "AB  ");                          // INSTID: trailing spaces go
    line.replace(10, 13, std::string(13, ' '));          // STAFFID: all spaces read empty
    line.replace(23, 20, " CD" + std::string(17, ' '));  // CONTID: leading space stays
    EXPECT_FALSE(split(line, InputFormat::fixed));
    EXPECT_EQ(text(1), "AB");
    EXPECT_EQ(fixed(1), "AB");
    EXPECT_EQ(text(3), "");
    EXPECT_EQ(text(4), " CD");
    EXPECT_EQ(text(31), "FFFFF");

    line = fixed_line().substr(0, 125);
    line.replace(117, 2, "D ");  // ACT3 (full) gets a trailing blank
    EXPECT_TRUE(split(line, InputFormat::fixed));
    EXPECT_EQ(message(), "Only 31 full field(s) in Line 00000001\n");
    EXPECT_EQ(text(29), "D");
    EXPECT_EQ(text(31), "FFFF");
}

TEST_F(RecordTest, FieldOperationBounds) {
    const std::string contid(30, 'c');
    const std::string huge(2000, 'h');
    std::string line = "93042,1234,1,STAFF," + contid + ",6";
    for (int k = 6; k < kFields - 1; ++k) line += ",x";
    line += "," + huge;
    EXPECT_FALSE(split(line));
    EXPECT_EQ(text(4), contid);
    EXPECT_EQ(fixed(4), contid.substr(0, 20));
    EXPECT_EQ(text(31), huge.substr(0, 1024));
    EXPECT_EQ(fixed(31), "hhhhh");

    // field_part never reaches past the field's own text.
    EXPECT_STREQ(engine::field_part(rec(), 1, 0, 2), "12");
    EXPECT_STREQ(engine::field_part(rec(), 1, 2, 10), "34");
    EXPECT_STREQ(engine::field_part(rec(), 1, 4, 1), "");
    EXPECT_STREQ(engine::field_part(rec(), 1, 5, 1), "");
    EXPECT_STREQ(engine::field_part(rec(), 1, 0xFFFFFFFFu, 0xFFFFFFFFu), "");
    EXPECT_EQ(std::strlen(engine::field_part(rec(), 31, 0, 5000)), 1024u);

    EXPECT_FALSE(split(fixed_line(), InputFormat::fixed));
    EXPECT_STREQ(engine::field_part(rec(), 1, 3, 1), "B");
    EXPECT_STREQ(engine::field_part(rec(), 1, 4, 1), "");  // next field's column
    EXPECT_STREQ(engine::field_part(rec(), 1, 2, 9), "BB");

    // Out-of-range indexes read as empty rather than past the table.
    EXPECT_STREQ(engine::field_text(rec(), kFields), "");
    EXPECT_STREQ(engine::field_part(rec(), kFields, 0, 1), "");
    EXPECT_EQ(engine::field_long(rec(), 999), 0);
}

TEST_F(RecordTest, FieldLong) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"12345", 12345}, {"  -42", -42}, {"+7x", 7}, {"abc", 0}, {"", 0}, {"-", 0}, {"9x9", 9}, {"99999", 99999},
    };
    for (const auto& [value, want] : cases) {
        split("93942,1,1,1," + value, InputFormat::comma, true);
        EXPECT_EQ(engine::field_long(rec(), 4), want) << value;
    }
    // Longer than any 32-bit value: wraps, never undefined.
    split("93942,1,1,1,99999999999999999999", InputFormat::comma, true);
    EXPECT_EQ(engine::field_long(rec(), 4), 1661992959);  // 10^20 - 1 modulo 2^32
}

TEST_F(RecordTest, FieldIndexAndMainType) {
    EXPECT_EQ(engine::field_index(contract::record(), "RECID"), 0u);
    EXPECT_EQ(engine::field_index(contract::record(), "CCPROP3"), 31u);
    EXPECT_EQ(engine::field_index(contract::record(), "NOSUCH"), engine::kNoField);
    EXPECT_EQ(engine::field_index(contract::record(), "recid"), engine::kNoField);
    EXPECT_EQ(engine::field_index(contract::record(), "STAFFID"), 3u);

    EXPECT_TRUE(engine::is_main_type("93042"));
    EXPECT_TRUE(engine::is_main_type("93041"));
    EXPECT_FALSE(engine::is_main_type("93942"));
    EXPECT_FALSE(engine::is_main_type("93142"));
    EXPECT_FALSE(engine::is_main_type("93"));
    EXPECT_FALSE(engine::is_main_type(""));

    split("\"93042\",x");
    EXPECT_STREQ(rec().record_type, "93042");
    split("930421234", InputFormat::fixed);
    EXPECT_STREQ(rec().record_type, "93042");
}

}  // namespace
