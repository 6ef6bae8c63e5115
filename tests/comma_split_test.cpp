// The quote-free comma split against the full splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/comma_split.hpp"
#include "input/line_check.hpp"
#include "input/record.hpp"

namespace {

using engine::kNeedsFullSplit;

struct FieldBounds {
    uint32_t start;
    uint32_t end;  // column of the field's terminating NUL
};

// split_plain_commas with each field as its columns in the text.
int split_plain_commas(char* text, uint32_t length, FieldBounds* bounds, int row_count) {
    if (row_count <= 0) return 0;
    std::vector<engine::FieldSpan> spans(static_cast<size_t>(row_count) + engine::kSpanSlack);
    const int found = engine::split_plain_commas(text, length, spans.data(), row_count);
    if (found == kNeedsFullSplit) return found;
    for (int k = 0; k < row_count; ++k) {
        const engine::FieldSpan& sp = spans[static_cast<size_t>(k)];
        EXPECT_EQ(sp.shown, sp.text);
        const uint32_t start = static_cast<uint32_t>(sp.text - text);
        bounds[k] = {start, start + sp.length};
    }
    return found;
}

// Both splits of one line; the full splitter's result is the expectation.
void expect_same_split(const std::string& line, int row_count) {
    SCOPED_TRACE("line \"" + line + "\", rows " + std::to_string(row_count));
    std::vector<char> full(line.size() + 64, '\0'), fast(line.size() + 64, '\0');
    std::memcpy(full.data(), line.data(), line.size());
    std::memcpy(fast.data(), line.data(), line.size());
    std::vector<int32_t> starts(static_cast<size_t>(row_count), 0);
    std::vector<FieldBounds> bounds(static_cast<size_t>(row_count));

    const int got =
        split_plain_commas(fast.data(), static_cast<uint32_t>(line.size()), bounds.data(), row_count);
    if (line.find('"') != std::string::npos) {
        EXPECT_EQ(got, engine::kNeedsFullSplit);
        EXPECT_EQ(std::string(fast.data(), line.size()), line) << "a refused line is left as it was";
        return;
    }
    const int want = engine::split_csv_line(full.data(), starts.data(), row_count);
    ASSERT_EQ(got, want);
    EXPECT_EQ(fast, full) << "the same NULs in the line";
    for (int k = 0; k < row_count; ++k) {
        EXPECT_EQ(bounds[k].start, static_cast<uint32_t>(starts[k])) << "field " << k;
        EXPECT_EQ(std::string(fast.data() + bounds[k].start, bounds[k].end - bounds[k].start),
                  std::string(full.data() + starts[k]))
            << "field " << k;
    }
}

TEST(CommaSplit, AgreesWithTheFullSplitterOnShapedLines) {
    const std::string contract =
        "93042,0011,A,123456789012,C1,1,1,3,100.0,X,08,2,01,100.0,01,XXX,0043024,X,XX,XX,XXXX,19980301,"
        "99991231,2A,11,100.0,XX,XX,XXXXX,XX,XX,XXXXX";
    struct Case {
        std::string line;
        int rows;
    } cases[] = {
        {contract, 32},
        {contract + ",extra,commas,,", 32},  // the last field keeps the rest
        {"93042,a,b", 32},                   // short: missing fields empty at the end
        {"", 32},
        {",", 32},
        {",,,,", 3},
        {"abc", 1},
        {"a,b,c", 1},
        {std::string(15, 'x') + ",", 2},   // comma on a block's last byte
        {std::string(16, 'x') + ",y", 2},  // and on the next block's first
        {std::string(3000, ','), 32},
        {"a,\"b\",c", 32},                  // a quote goes to the full splitter
        {std::string(40, 'a') + "\"", 32},  // even one in the tail
        {std::string(17, 'a') + "\"" + std::string(17, ','), 32},
        {"a,b,c," + std::string(20, 'x') + "\"", 32},  // cuts made before a later quote are undone
    };
    for (const Case& c : cases) expect_same_split(c.line, c.rows);
}

TEST(CommaSplit, AgreesWithTheFullSplitterOnRandomLines) {
    std::mt19937 rng(20261221);
    const char alphabet[] = {'a', 'Z', '0', '9', ',', ',', ',', ' ', '.', '"', '\'', '~'};
    const int row_counts[] = {1, 2, 3, 23, 32};
    for (int n = 0; n < 20000; ++n) {
        std::string line(rng() % 200, ' ');
        // Most lines without quotes, so the fast path is what gets compared.
        const bool quotes = rng() % 8 == 0;
        for (char& c : line) {
            c = alphabet[rng() % sizeof(alphabet)];
            if (c == '"' && !quotes) c = ',';
        }
        expect_same_split(line, row_counts[rng() % 5]);
        if (HasFailure()) return;
    }
}

// The split that checks the characters as it goes answers as the check
// and the plain split one after the other.
TEST(CommaSplit, CheckedSplitAgreesWithTheCheckThenTheSplit) {
    std::mt19937 rng(20261222);
    const char alphabet[] = {'a', '0', ',', ',', ' ', ' ', '"', '\0', '\t', '\x01', '\x7f', '\xe9', '\xff', '~'};
    for (int n = 0; n < 20000; ++n) {
        std::string line(rng() % 80, 'x');
        // Most lines legal, so every path is taken often.
        const uint32_t odd = rng() % 4 == 0 ? sizeof(alphabet) : 6;
        for (char& c : line)
            if (rng() % 3 == 0) c = alphabet[rng() % odd];
        const int rows = 1 + static_cast<int>(rng() % 33);
        SCOPED_TRACE("line of " + std::to_string(line.size()) + ", rows " + std::to_string(rows) + ", case " +
                     std::to_string(n));
        std::vector<char> one(line.size() + 64, '\0'), two(line.size() + 64, '\0');
        std::memcpy(one.data(), line.data(), line.size());
        std::memcpy(two.data(), line.data(), line.size());
        const auto length = static_cast<uint32_t>(line.size());
        std::vector<engine::FieldSpan> spans_one(static_cast<size_t>(rows) + engine::kSpanSlack), spans_two(spans_one);

        uint8_t sum_one = 0x5a, sum_two = 0x5a;
        const int got = engine::check_and_split_plain_commas(one.data(), length, sum_one, spans_one.data(), rows);
        const bool legal = engine::fold_legal_text(two.data(), length, sum_two);
        EXPECT_EQ(sum_one, sum_two);
        if (!legal) {
            EXPECT_EQ(got, engine::kIllegalText);
        } else {
            const int want = engine::split_plain_commas(two.data(), length, spans_two.data(), rows);
            ASSERT_EQ(got, want);
            for (int k = 0; got > 0 && k < rows; ++k) {
                const size_t i = static_cast<size_t>(k);
                EXPECT_EQ(spans_one[i].text - one.data(), spans_two[i].text - two.data()) << "field " << k;
                EXPECT_EQ(spans_one[i].length, spans_two[i].length) << "field " << k;
            }
        }
        EXPECT_EQ(one, two) << (got < 0 ? "a refused line is left as it was" : "the same NULs in the line");
        if (HasFailure()) return;
    }
}

}  // namespace
