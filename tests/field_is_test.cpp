// field_is and the per-line fact slots, against what field_text shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "contract_record.hpp"
#include "engine_fixture.hpp"

namespace {

using engine::InputFormat;

class FieldIsTest : public ::testing::Test {
protected:
    // Makes the text the current line of the run. The format is set before loading, so the text is
    // split by the separator the case asks for.
    void split(const std::string& text, InputFormat format = InputFormat::comma) {
        run_.settings().input_format = format;
        run_.load(text);
    }
    engine::LineContext& line() { return run_.line(); }

    // One run serves all lines of a test, so whatever it keeps from one line to the next can be
    // observed.
    enginetest::TestRun run_{contract::record()};
};

TEST_F(FieldIsTest, AgreesWithFieldText) {
    const std::string long_text(1500, 'L');
    struct Case {
        const char* what;
        std::string line;
        InputFormat format;
    };
    const Case cases[] = {
        {"plain", "93042,0011,A,,XX", InputFormat::comma},
        {"quoted", "\"93042\",\"0011\",\"\",\"X,Y\",XX", InputFormat::comma},
        {"short line", "93042,0011", InputFormat::comma},
        {"stray quote", "93042,\"ab\"c,XX,YY", InputFormat::comma},
        {"tabs", "93042\t0011\t\tXX", InputFormat::tab},
        {"over-long field", "93042," + long_text + ",XX", InputFormat::comma},
    };
    const char* probes[] = {"", "93042", "0011", "A", "XX", "X,Y", "YY", "ab"};
    // Tries each probe on each field of each line and expects field_is to say 1 exactly when
    // field_text shows that same text. Fields the line does not have are included, so the two must
    // agree on those as well.
    for (const Case& c : cases) {
        split(c.line, c.format);
        for (uint32_t k = 0; k < 34; ++k) {  // two past the record's last field
            const std::string shown = engine::field_text(line(), k);
            for (const char* probe : probes)
                EXPECT_EQ(engine::field_is(line(), k, probe), shown == probe ? 1 : 0)
                    << c.what << ", field " << k << ", probe \"" << probe << "\"";
            // Covers texts that are not among the probes, such as the over-long field after
            // field_text has cut it.
            EXPECT_EQ(engine::field_is(line(), k, shown.c_str()), 1) << c.what << ", field " << k;
        }
    }
    // A text past the widest field compares as field_text cuts it.
    split("93042," + long_text + ",XX");
    EXPECT_EQ(engine::field_is(line(), 1, long_text.substr(0, engine::kFieldTextMax).c_str()), 1);
    // The full 1500 characters differ from the cut text, so a comparison of the common beginning
    // alone would fail here.
    EXPECT_EQ(engine::field_is(line(), 1, long_text.c_str()), 0);
}

// A slot reads -1 until something is kept in it. Keeping 5 in slot 0 must leave slot 1 untouched,
// and a slot number out of range is ignored on writing and reads as -1.
TEST_F(FieldIsTest, LineFactsLastOneLine) {
    split("93042,0011");
    EXPECT_EQ(engine::line_fact(line(), 0), -1);
    engine::keep_line_fact(line(), 0, 5);
    engine::keep_line_fact(line(), engine::kLineFactSlots, 7);  // no such slot: ignored
    EXPECT_EQ(engine::line_fact(line(), 0), 5);
    EXPECT_EQ(engine::line_fact(line(), 1), -1);
    EXPECT_EQ(engine::line_fact(line(), engine::kLineFactSlots), -1);
    // Loading the next line must empty the slots, or a fact about one line would be used for
    // another.
    split("93042,0012");
    EXPECT_EQ(engine::line_fact(line(), 0), -1);
}

}  // namespace
