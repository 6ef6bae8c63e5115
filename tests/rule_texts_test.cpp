// Short-text loading and lookup, long-text lookup, and the shipped text files.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "driver/failures.hpp"
#include "engine_fixture.hpp"
#include "reference/rule_texts.hpp"
#include "staff_record.hpp"
#include "test_support.hpp"

namespace {

using testsupport::ScratchDir;

// Gives four bytes, most significant first, whatever the host's byte order: 31543 is 0x7B37 and
// becomes 00 00 7B 37. The list form keeps zero bytes, which a C string would stop at.
std::string big_endian(uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// Texts shorter than 32 bytes are NUL-padded; longer ones are cut.
std::string short_file(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    // Layout is the count, then the rule numbers together, then the 32-byte texts in the same
    // order, so n entries take 4 + 36n bytes. Two entries make 76 bytes: count in 0-3, numbers in
    // 4-11, texts from 12.
    std::string bytes = big_endian(uint32_t(entries.size()));
    for (const auto& e : entries) bytes += big_endian(e.first);
    for (const auto& e : entries) {
        std::string text = e.second.substr(0, 32);
        text.resize(32, '\0');
        bytes += text;
    }
    return bytes;
}

class RuleTexts : public ::testing::Test {
protected:
    // Also called by hand in TruncatedFileIsRefusedInBothModes, so it must work on a used fixture:
    // the old run's long-text file is closed before the run is replaced. On the first call run_ is
    // still null and the close does nothing.
    void SetUp() override {
        close_long_texts();
        bin_path = (dir / "rules.bin").string();
        csv_path = (dir / "rules.csv").string();
        // The definition holds bare pointers into bin_path and csv_path, so they are taken again
        // after the strings are assigned.
        def.rule_text_file = bin_path.c_str();
        def.long_text_file = csv_path.c_str();
        run_ = std::make_unique<enginetest::TestRun>(def);
        // Lookups give empty texts while this is off, so the tests switch it on by default.
        settings().explain = true;
    }
    void TearDown() override { close_long_texts(); }

    // The file is written before it is opened for reading. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void open_long_texts(const std::string& text) {
        dir.write("rules.csv", text);
        run_->run().files.long_texts = std::fopen(csv_path.c_str(), "r");
        ASSERT_NE(run_->run().files.long_texts, nullptr);
    }
    void close_long_texts() {
        if (!run_) return;
        // A reference to the run's own handle, so that clearing it below is seen by the run and a
        // second call closes nothing twice.
        FILE*& f = run_->run().files.long_texts;
        if (f) std::fclose(f);
        f = nullptr;
    }

    engine::RunSettings& settings() { return run_->settings(); }
    // Loads the texts; a failure ends the run as the driver reports it.
    void load() {
        engine::reporting_failures(run_->run(), [&] { engine::load_rule_texts(run_->run()); });
    }
    // Copies the result into a std::string, so a later lookup that reuses buf_ cannot change a
    // value already returned.
    std::string short_text(uint32_t rule) { return engine::short_text(run_->run().shared, rule, buf_); }
    std::string long_text(uint32_t rule) { return engine::long_text(run_->run(), rule); }
    std::string out() { return run_->console_out(); }
    std::string err() { return run_->console_err(); }
    const engine::RuleTexts& texts() { return run_->run().shared.rule_texts; }

    ScratchDir dir;
    engine::RecordDef def = contract::record();
    std::string bin_path, csv_path;
    // Declared after the definition and the paths it points to. Members are destroyed in reverse
    // order, so the run goes while those are still alive.
    std::unique_ptr<enginetest::TestRun> run_;
    char buf_[engine::kShortTextSize + 1] = {};
};

// Exactly 32 characters, which fills a text slot and leaves no NUL in it. A lookup that relied on
// finding a NUL would run into the next text.
const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// Covers a full slot, a text with a NUL inside, and a rule listed twice. "Ten chars!" ends at byte
// 10 of its slot, so the tail behind the NUL must not show.
TEST_F(RuleTexts, LoadsTextsAndLooksThemUp) {
    dir.write("rules.bin", short_file({{31543, k32},
                                       {31544, std::string("Ten chars!") + '\0' + "hidden tail"},
                                       {31545, "first"},
                                       {31545, "second"}}));
    load();
    EXPECT_EQ(out(), "Loading 4 Error Strings...Done reading 4 strings.\n\n");
    EXPECT_EQ(short_text(31543), k32);
    EXPECT_EQ(short_text(31544), "Ten chars!");
    // With duplicates the first entry wins, though both count towards the 4 that the loading
    // message reports.
    EXPECT_EQ(short_text(31545), "first");
    // The placeholder shows the rule in eight hex digits, 31546 being 0x7b3a, and is padded with
    // blanks to 32 characters.
    EXPECT_EQ(short_text(31546), "No error for 00007b3a           ");
    // 65535 has a text of its own although the file has no entry for it.
    EXPECT_EQ(short_text(65535), "Data too long for field.");
    EXPECT_EQ(err(), "");
}

TEST_F(RuleTexts, BatchModeLoadsSilentlyAndAbsentRulesAreEmpty) {
    settings().batch_mode = true;
    dir.write("rules.bin", short_file({{31543, "known"}}));
    load();
    EXPECT_EQ(out(), "");
    EXPECT_EQ(short_text(31543), "known");
    // Outside batch mode the same lookup gives the "No error for" placeholder.
    EXPECT_EQ(short_text(31546), "");
}

// Nothing is loaded here, and even 65535, which needs no file entry, must give an empty text.
TEST_F(RuleTexts, WithoutExplainEveryTextIsEmpty) {
    settings().explain = false;
    EXPECT_EQ(short_text(31543), "");
    EXPECT_EQ(short_text(65535), "");
}

// A file of just the four count bytes is valid. Loading prints neither of its messages, and
// lookups fall back to the placeholder.
TEST_F(RuleTexts, CountZeroLoadsNothingAndSaysNothing) {
    dir.write("rules.bin", big_endian(0));
    load();
    EXPECT_EQ(out(), "");
    EXPECT_EQ(short_text(31546), "No error for 00007b3a           ");
}

TEST_F(RuleTexts, MissingFileEndsTheRun) {
    try {
        load();
        FAIL() << "no run end";
    } catch (const engine::RunEnd& end) {
        EXPECT_EQ(end.status, -1);
    }
    // rfind with position 0 can match only at the start, so this checks a prefix and lets further
    // output follow.
    EXPECT_EQ(err().rfind("Can't open: " + bin_path + "\n", 0), 0u) << err();
}

TEST_F(RuleTexts, TruncatedFileIsRefusedInBothModes) {
    std::string whole = short_file({{31543, "a"}, {31544, "b"}});
    // The whole file is 76 bytes. The cuts leave 0, 2, 75 and 12 bytes, the last being the count
    // and both numbers without a text. The huge count promises 4294967295 entries with only 72
    // bytes behind it, so the count must be checked against the data.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"part of the count", whole.substr(0, 2)},
        {"last text cut short", whole.substr(0, whole.size() - 1)},
        {"rule numbers only", whole.substr(0, 12)},
        {"huge count", big_endian(0xFFFFFFFFu) + whole.substr(4)},
    };
    for (int batch = 0; batch <= 1; ++batch) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (batch ? " (batch)" : ""));
            // A fresh run for each case keeps settings and loaded texts from carrying over from
            // the one before.
            SetUp();
            settings().batch_mode = batch != 0;
            dir.write("rules.bin", c.bytes);
            // Only error text written after this point belongs to the case.
            long before = long(err().size());
            try {
                load();
                ADD_FAILURE() << "loaded";
            } catch (const engine::RunEnd& end) {
                EXPECT_EQ(end.status, batch ? int(engine::IERR_FINPUT) : -1);
            }
            EXPECT_EQ(err().substr(size_t(before)).rfind("Truncated rule text file: " + bin_path + "\n", 0), 0u);
            // A refused file must leave no entries behind, not even those whose texts were
            // complete.
            EXPECT_TRUE(texts().index.empty());
        }
    }
}

// The text is what follows the fourth comma, without its quotes and line end, so commas inside it
// survive. The first line is skipped as a header even though it looks like a rule. A line with too
// few commas is passed over and the search goes on, which is how 31546 is found on its second
// line.
TEST_F(RuleTexts, LongTextLookup) {
    const std::string wide(700, 'w');
    open_long_texts(
        "31543,1,RECID,Error,\"Header line is never a rule\"\n"
        "31544,1,RECID,Error,\"Text, with commas, inside\"\n"
        "31545,1,RECID,Error,\"Windows line end\"\r\n"
        "31546,2,\"too few commas\"\n"
        "31546,2,INSTID,Error,\"After a broken line\"\n"
        " 31547,3,CAMPID,Error,\"Not at line start\"\n"
        "31548,4,STAFFID,Error,\"" +
        wide +
        "\"\n"
        "31549,4,STAFFID,Error,\n"
        "31550,4,STAFFID,Error,\"Last line, no line end\"");
    // The 700-character text comes back cut to 599, and 31549 shows that an empty text differs
    // from a missing one. In the not-found message 42 and 998 get a single 0 in front while 999
    // gets none, so this is a limit at 999 and not padding to a width.
    struct Case {
        uint32_t rule;
        std::string text;
    } cases[] = {
        {31543, "Long Error Message not found for Rule 31543"},
        {31544, "Text, with commas, inside"},
        {31545, "Windows line end"},
        {31546, "After a broken line"},
        {31547, "Long Error Message not found for Rule 31547"},
        {31548, wide.substr(0, 599)},
        {31549, ""},
        {31550, "Last line, no line end"},
        {42, "Long Error Message not found for Rule 042"},
        {998, "Long Error Message not found for Rule 0998"},
        {999, "Long Error Message not found for Rule 999"},
        {31544, "Text, with commas, inside"},  // the file is read again from its start
    };
    for (const Case& c : cases) EXPECT_EQ(long_text(c.rule), c.text) << c.rule;
}

struct Program {
    const engine::RecordDef* def;
};
// GoogleTest finds this by argument type and prints the record code for a parameter instead of its
// raw bytes.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.def->record_code;
}

// Every catalogue rule of each shipped program has both texts.
class ShippedRuleTexts : public ::testing::TestWithParam<Program> {};

TEST_P(ShippedRuleTexts, CoverTheWholeCatalogue) {
    // A copy, because the text file path is replaced below and the shared definition must stay as
    // it is.
    engine::RecordDef def = *GetParam().def;
    const std::string code = def.record_code;
    const std::string bin = std::string(BUILT_DATA_DIR) + "/" + code + ".bin";
    const std::string csv = std::string(VALIDATOR_DATA_DIR) + "/" + code + "rl.csv";
    def.rule_text_file = bin.c_str();
    enginetest::TestRun run(def);
    run.settings().explain = true;
    // In batch mode a missing short text is empty instead of a placeholder, which is what lets the
    // loop below detect a gap by comparing with "".
    run.settings().batch_mode = true;
    engine::load_rule_texts(run.run());
    FILE*& long_texts = run.run().files.long_texts;
    long_texts = std::fopen(csv.c_str(), "r");
    ASSERT_NE(long_texts, nullptr);
    // Equal sizes also catch entries in the file that no catalogue rule uses.
    EXPECT_EQ(run.run().shared.rule_texts.index.size(), size_t(def.rule_count));
    char buf[engine::kShortTextSize + 1];
    for (uint32_t k = 0; k < def.rule_count; ++k) {
        uint32_t rule = def.rules[k].rule;
        EXPECT_STRNE(engine::short_text(run.run().shared, rule, buf), "") << rule;
        EXPECT_EQ(std::string(engine::long_text(run.run(), rule)).find("not found"), std::string::npos) << rule;
    }
    std::fclose(long_texts);
    // Cleared so that the run does not keep a pointer to a closed file.
    long_texts = nullptr;
}

// The generated name becomes the end of the test name, so the record codes must differ and hold
// only characters GoogleTest accepts there: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, ShippedRuleTexts,
                         ::testing::Values(Program{&contract::record()}, Program{&staff::record()}),
                         [](const auto& info) { return std::string("p") + info.param.def->record_code; });

}  // namespace
