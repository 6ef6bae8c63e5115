// field_is and the per-line fact slots, against what field_text shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "contract_record.hpp"
#include "run_state.hpp"

namespace {

using engine::state;

class FieldIsTest : public ::testing::Test {
protected:
    void SetUp() override {
        sink_ = std::tmpfile();
        engine::begin_run(contract::record());
        state().con_err = sink_;
        state().con_out = sink_;
        state().settings.allow_structure_errors = 1;
    }
    void TearDown() override {
        state().con_err = stderr;
        state().con_out = stdout;
        std::fclose(sink_);
    }

    void split(const std::string& text, int format = 1) {
        auto& s = state();
        s.settings.input_format = format;
        std::memset(s.line, 0, sizeof(s.line));
        std::memcpy(s.line, text.data(), std::min<size_t>(text.size(), engine::kMaxLineText));
        s.line_length = static_cast<uint32_t>(std::min<size_t>(text.size(), engine::kMaxLineText));
        engine::copy_record_type();
        try {
            engine::split_record();
        } catch (const engine::RunEnd&) {
        }
    }

    FILE* sink_ = nullptr;
};

TEST_F(FieldIsTest, AgreesWithFieldText) {
    const std::string long_text(1500, 'L');
    struct Case {
        const char* what;
        std::string line;
        int format;
    };
    const Case cases[] = {
        {"plain", "93042,0011,A,,XX", 1},
        {"quoted", "\"93042\",\"0011\",\"\",\"X,Y\",XX", 1},
        {"short line", "93042,0011", 1},
        {"stray quote", "93042,\"ab\"c,XX,YY", 1},
        {"tabs", "93042\t0011\t\tXX", 2},
        {"over-long field", "93042," + long_text + ",XX", 1},
    };
    const char* probes[] = {"", "93042", "0011", "A", "XX", "X,Y", "YY", "ab"};
    for (const Case& c : cases) {
        split(c.line, c.format);
        for (uint32_t k = 0; k < 34; ++k) {  // two past the record's last field
            const std::string shown = engine::field_text(k);
            for (const char* probe : probes)
                EXPECT_EQ(engine::field_is(k, probe), shown == probe ? 1 : 0)
                    << c.what << ", field " << k << ", probe \"" << probe << "\"";
            EXPECT_EQ(engine::field_is(k, shown.c_str()), 1) << c.what << ", field " << k;
        }
    }
    // A text past the widest field compares as field_text cuts it.
    split("93042," + long_text + ",XX");
    EXPECT_EQ(engine::field_is(1, long_text.substr(0, engine::kFieldTextMax).c_str()), 1);
    EXPECT_EQ(engine::field_is(1, long_text.c_str()), 0);
}

TEST_F(FieldIsTest, LineFactsLastOneLine) {
    split("93042,0011");
    EXPECT_EQ(engine::line_fact(0), -1);
    engine::keep_line_fact(0, 5);
    engine::keep_line_fact(engine::kLineFactSlots, 7);  // no such slot: ignored
    EXPECT_EQ(engine::line_fact(0), 5);
    EXPECT_EQ(engine::line_fact(1), -1);
    EXPECT_EQ(engine::line_fact(engine::kLineFactSlots), -1);
    split("93042,0012");
    EXPECT_EQ(engine::line_fact(0), -1);
}

}  // namespace
