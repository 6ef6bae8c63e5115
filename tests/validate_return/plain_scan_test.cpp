// The pre-check's block scan against its exact scan: whatever the blocks and
// threads, a file the block scan takes gives the same facts, the files it
// must leave to the exact scan are left, and the pre-check that goes on
// with the exact scan where the block scan stopped says what the exact scan
// alone says.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "field_columns.hpp"
#include "line_scan.hpp"
#include "plain_scan.hpp"
#include "precheck.hpp"
#include "test_support.hpp"

namespace {

using testsupport::ScratchDir;
using vr::LineScan;
using vr::PlainScanOptions;
using vr::ScanFacts;

std::string repeat(const std::string& line, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += line;
    return out;
}

// One record is 44 bytes with its line feed, so it is longer than a block of 37 and shorter than
// one of 64: the settings in the tests meet lines that no block holds whole as well as lines that
// a block's end cuts.
const std::string kRecord = "93042,0011,A,5900185300702,C1,1,1,3,100.0,X\n";
// Begins with the other record type. The cases set it among 93042 records, which makes a file the
// block scan must leave.
const std::string kStaff = "93041,0011,XX10110007019,19600313,1,0372\n";

// The bytes are a std::string because one case holds a NUL. The two values of plain are not
// equally strict: false holds at every block size, while true binds only with blocks of 400 bytes
// or more.
struct Case {
    const char* name;
    std::string bytes;
    bool plain;  // the block scan must take it
};

// Forty records make 1760 bytes, so what follows them lies past 17 blocks of 100 but still inside
// one of 4096. That is how a case puts its oddity into a later block or another thread's share. A
// new case whose lines reach 400 bytes would need the limit of 400 in the first test raised with
// it. The NUL case gives its length, 12, since the text would otherwise end at the NUL.
std::vector<Case> cases() {
    const std::string many = repeat(kRecord, 40);
    return {
        {"empty", "", true},
        {"one record", kRecord, true},
        {"many records", many, true},
        {"no last line feed", many + "93042,0011,A", true},
        {"windows line ends", repeat("93042,0011,A,5900185300702,C1\r\n", 30), true},
        {"quoted values", repeat("\"93042\",\"0011\",\"A\",\"59\"\n", 30), true},
        {"titles first", "RECID,INSTID,F,F\n" + many, true},
        {"dropped zeros far in", many + "93042,11,A,123,C1\n" + many + "93042,7,A,5900185300702\n", true},
        {"byte-order mark", "\xEF\xBB\xBF" + many, true},
        {"no record type", repeat("12345,0011,A\n", 20), true},
        {"a long line", std::string(300, 'x') + "\n" + many, true},
        {"other type far in", many + kStaff + many, false},
        {"blank line far in", many + "\n" + many, false},
        {"spaces row", many + "  \t\n" + many, false},
        {"empty row", many + ",,\"\",\n" + many, false},
        {"cut record", many + "93042,\"0011\n,A\"\n" + many, false},
        {"trailing blank lines", many + "\n\n", false},
        {"bare carriage return", many + "93042,0011\r93042,0011\n", false},
        {"carriage return at the end", many + "\r", false},
        {"carriage returns only", repeat("93042,0011,A\r", 30), false},
        {"NUL byte", many + std::string("93042,00\0" "11\n", 12) + many, false},
        {"UTF-16", "\xFF\xFE" "9\0" "3\0", false},
        {"byte-order mark, blank line far in", "\xEF\xBB\xBF" + many + "\n" + many, false},
        {"titles, carriage return alone far in", "RECID,INSTID\n" + many + "93042,0011\r" + many, false},
        {"dropped zeros before and after a cut record",
         "93042,11,A\n" + many + "93042,\"0011\n,A\"\n93042,7,A,123\n" + many, false},
        {"other type first in a later part", many + many + many + kStaff + many, false},
        {"a long line, then blank lines at the end", many + std::string(300, '9') + "\n" + many + "\n \n", false},
    };
}

// The reference answer: a single LineScan fed in order, with no blocks or threads. An empty file
// feeds nothing and goes straight to finish.
ScanFacts exact_facts(const std::string& bytes) {
    LineScan scan;
    // rfind from position 0 matches only at the start, so this asks whether the bytes begin with
    // the mark. The scan never sees the mark, yet offsets still count from the start of the file:
    // with a mark the first piece is passed as being at 3.
    const std::size_t bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    // In small pieces, as the stream is read, so that lines cross them too.
    for (std::size_t at = bom; at < bytes.size(); at += 7) {
        // The last piece may be shorter: 44 bytes go in as six pieces of 7 and one of 2.
        const std::size_t n = std::min<std::size_t>(7, bytes.size() - at);
        scan.feed(bytes.data() + at, n, at);
    }
    scan.finish(bytes.size());
    return scan.facts();
}

// The lines as an editor shows them, counted byte by byte; line_feeds
// counts the lines that do not end in a carriage return alone.
struct Counted {
    unsigned long lines = 0, bare_cr = 0, first_bare_cr_line = 0, line_feeds = 0, nul_bytes = 0;
};
Counted count_lines(const std::string& bytes) {
    Counted c;
    bool open = false;  // a line has begun
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        open = true;
        if (bytes[i] == '\0') ++c.nul_bytes;
        if (bytes[i] == '\n') {
            ++c.lines;
            ++c.line_feeds;
            open = false;
        } else if (bytes[i] == '\r') {
            ++c.lines;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++c.line_feeds;
                ++i;
            } else if (!c.bare_cr++) {
                c.first_bare_cr_line = c.lines;
            }
            open = false;
        }
    }
    if (open) {
        ++c.lines;
        ++c.line_feeds;  // the last line, which has none, counts as ended by one
    }
    return c;
}

// Between line ends and NUL bytes the exact scan takes a run of text at
// once: whole or a byte at a time, it must count what is there.
TEST(LineScan, TakesARunOfTextAsItTakesItsBytes) {
    std::vector<Case> all = cases();
    const std::string cr_records = repeat("93042,0011,A,5900185300702\r", 30);
    all.push_back({"carriage returns, quotes and blank lines",
                   "\"93042\",\"0011\r,A\"\r\r  \r,,\r" + cr_records + "93041,7,X\r\n\r\n93042,11,A\r", false});
    all.push_back({"a long line of carriage return records", std::string(5000, '9') + "\r" + cr_records, false});
    all.push_back({"NUL bytes beside carriage returns", std::string("9\0\r\0\r\n\0", 7) + cr_records, false});
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        LineScan whole, bytewise;
        whole.feed(c.bytes.data(), c.bytes.size(), 0);
        whole.finish(c.bytes.size());
        for (std::size_t at = 0; at < c.bytes.size(); ++at) bytewise.feed(c.bytes.data() + at, 1, at);
        bytewise.finish(c.bytes.size());
        EXPECT_TRUE(whole.facts() == bytewise.facts());
        const Counted want = count_lines(c.bytes);
        const ScanFacts& got = whole.facts();
        EXPECT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.bare_cr, want.bare_cr);
        EXPECT_EQ(got.first_bare_cr_line, want.first_bare_cr_line);
        EXPECT_EQ(got.line_feeds, want.line_feeds);
        EXPECT_EQ(got.nul_bytes, want.nul_bytes);
    }
}

// The exact facts are worked out once for each case, as they depend on the bytes alone, and every
// setting is held against them.
TEST(PlainScan, GivesTheExactScansFactsOrLeavesTheFileToIt) {
    ScratchDir dir;
    // Blocks that cut lines and are shorter than some; threads with a few
    // lines each, or none.
    const PlainScanOptions settings[] = {{1, 1 << 20, 8 << 20}, {1, 64, 1}, {3, 100, 50}, {4, 37, 1}, {8, 4096, 200}};
    for (const Case& c : cases()) {
        dir.write("data", c.bytes);
        const ScanFacts want = exact_facts(c.bytes);
        for (const PlainScanOptions& options : settings) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(options.threads) + " threads, blocks of " +
                         std::to_string(options.block));
            const vr::PlainScan scanned = vr::scan_plain_file(dir.path() / "data", options);
            // Checked apart from the other outcomes, or a file that could not be opened would pass
            // below as one rightly left to the exact scan.
            ASSERT_NE(scanned.outcome, vr::PlainScan::Outcome::unreadable);
            // Null now means only that the scan left the file; its facts are then not compared.
            const vr::PlainScan* got = scanned.outcome == vr::PlainScan::Outcome::taken ? &scanned : nullptr;
            if (!got) {
                // Only a line longer than a block may leave a plain file to the exact scan.
                EXPECT_TRUE(!c.plain || options.block < 400);
                continue;
            }
            EXPECT_TRUE(c.plain) << "a file with a mistake named line by line was taken";
            EXPECT_EQ(got->bytes, c.bytes.size());
            EXPECT_EQ(got->bom_bytes, c.bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3u : 0u);
            // The equality covers the facts as a whole but fails with no more than true or false.
            // The single fields after it are there to show which value differs.
            EXPECT_TRUE(got->facts == want);
            EXPECT_EQ(got->facts.lines, want.lines);
            EXPECT_EQ(got->facts.captured, want.captured);
            EXPECT_EQ(got->facts.dropped[0].line, want.dropped[0].line);
            EXPECT_EQ(got->facts.dropped[0].count, want.dropped[0].count);
            EXPECT_EQ(got->facts.dropped[1].line, want.dropped[1].line);
        }
    }
}

// A byte the programs call illegal is found wherever the blocks and the
// threads cut the file, in the bytes taken sixteen at a time or after them.
TEST(PlainScan, FindsTheBytesTheProgramsCallIllegal) {
    ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "93042,0011,A,59001853007" + std::to_string(10 + i) + ",C1,1\r\n";
    const struct {
        const char* name;
        std::size_t at;  // where the byte goes in
        std::string byte;
        bool printable;
    } cases[] = {
        {"clean", 0, "", true},
        {"a tab", 300, "\t", false},
        {"an accented letter", 301, "\xC3\xA9", false},
        {"a control character in the last bytes", lines.size() - 3, "\x1F", false},
        {"the first byte's neighbour", 1, "\x7F", true},  // 127 is taken
        {"a byte above 127 at the start of a block", 64, "\xFF", false},
    };
    const PlainScanOptions settings[] = {{1, 1 << 20, 8 << 20}, {1, 64, 1}, {3, 100, 50}, {4, 37, 1}};
    for (const auto& c : cases) {
        std::string bytes = lines;
        bytes.insert(c.at, c.byte);
        dir.write("data", bytes);
        for (PlainScanOptions options : settings) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(options.threads) + " threads, blocks of " +
                         std::to_string(options.block));
            const vr::PlainScan unasked = vr::scan_plain_file(dir.path() / "data", options);
            options.printable = true;
            const vr::PlainScan scan = vr::scan_plain_file(dir.path() / "data", options);
            if (scan.outcome != vr::PlainScan::Outcome::taken) continue;  // a line longer than a block
            EXPECT_EQ(scan.printable, c.printable);
            EXPECT_FALSE(unasked.printable);
        }
    }
}

// The text's columns start from the marks in place of a scan of their own:
// wherever the blocks end, every line is found where the scan finds it.
TEST(PlainScan, ItsMarksFindEachLineAsTheLineStartsScanDoes) {
    ScratchDir dir;
    const PlainScanOptions settings[] = {{1, 1 << 20, 8 << 20}, {1, 64, 1}, {3, 100, 50}, {4, 37, 1}, {8, 4096, 200}};
    for (const Case& c : cases()) {
        dir.write("data", c.bytes);
        const vr::LineStarts scanned(dir.path() / "data");
        const auto lines = static_cast<unsigned long>(std::count(c.bytes.begin(), c.bytes.end(), '\n'));
        for (PlainScanOptions options : settings) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(options.threads) + " threads, blocks of " +
                         std::to_string(options.block));
            options.marks = true;
            const vr::PlainScan scan = vr::scan_plain_file(dir.path() / "data", options);
            if (scan.outcome != vr::PlainScan::Outcome::taken) {
                EXPECT_TRUE(scan.marks.empty());
                continue;
            }
            const vr::LineStarts marked(dir.path() / "data", scan.marks);
            for (unsigned long n = 1; n <= lines + 3; ++n) EXPECT_EQ(marked.find(n), scanned.find(n)) << "line " << n;
        }
    }
}

// a is the exact scan's result and b the one under test. The sizes are asserted first because the
// loop indexes both lists by the length of a; a failure there leaves this function only, and the
// caller goes on to its next setting.
void expect_same(const vr::Precheck& a, const vr::Precheck& b) {
    ASSERT_EQ(a.problems.size(), b.problems.size());
    for (std::size_t i = 0; i < a.problems.size(); ++i) {
        EXPECT_EQ(a.problems[i].line, b.problems[i].line);
        EXPECT_EQ(a.problems[i].text, b.problems[i].text);
        EXPECT_EQ(a.problems[i].fix, b.problems[i].fix);
        EXPECT_EQ(a.problems[i].column, b.problems[i].column);
        EXPECT_EQ(a.problems[i].worked_around, b.problems[i].worked_around);
    }
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.meaningless, b.meaningless);
    EXPECT_EQ(a.bom_bytes, b.bom_bytes);
    EXPECT_EQ(a.convert_line_ends, b.convert_line_ends);
    EXPECT_EQ(a.keep_bytes, b.keep_bytes);
    EXPECT_EQ(a.header_line, b.header_line);
    EXPECT_EQ(a.explained_lines, b.explained_lines);
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.file_lines, b.file_lines);
    EXPECT_FALSE(b.unreadable);
}

// Here the results of the two scans joined are compared, so cases the block scan leaves are
// checked in full too, which the test above passes over.
TEST(PlainScan, ThePreCheckSaysWhatTheExactScanAloneSays) {
    ScratchDir dir;
    const PlainScanOptions settings[] = {{1, 1 << 20, 8 << 20}, {1, 64, 1}, {3, 100, 50}, {4, 37, 1}, {8, 4096, 200}};
    for (const Case& c : cases()) {
        dir.write("data", c.bytes);
        std::ifstream exact_in(dir.path() / "data", std::ios::binary);
        const vr::Precheck want = vr::precheck(exact_in, std::nullopt, std::nullopt);
        for (const PlainScanOptions& options : settings) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(options.threads) + " threads, blocks of " +
                         std::to_string(options.block));
            // Opened anew for each setting, since a stream already read would not start at the
            // first byte again.
            std::ifstream in(dir.path() / "data", std::ios::binary);
            expect_same(want, vr::precheck_file(dir.path() / "data", in, std::nullopt, std::nullopt, options));
        }
    }
}

// The cleaned copy, a byte at a time: line ends made line feeds, the
// byte-order mark and the blank lines at the end left out.
std::string cleaned_bytewise(const std::string& bytes, const vr::Precheck& checked) {
    // A carriage return is held back until the next byte shows whether a line feed belongs to it.
    // So CR CR LF gives two line feeds: the second CR releases the first, and the LF is taken up
    // with the second.
    std::string out;
    bool pending_cr = false;
    // Both bounds are offsets in the original file: bom_bytes skips the mark, and keep_bytes cuts
    // off the blank lines at the end.
    for (std::size_t at = checked.bom_bytes; at < checked.keep_bytes; ++at) {
        const char c = bytes[at];
        if (!checked.convert_line_ends) {
            out.push_back(c);
            continue;
        }
        if (pending_cr) {
            pending_cr = false;
            out.push_back('\n');
            // The line feed of a CR LF pair has just been written for the pair; without this it
            // would be written twice.
            if (c == '\n') continue;
        }
        if (c == '\r')
            pending_cr = true;
        else
            out.push_back(c);
    }
    // A carriage return as the last byte kept has no successor to release it.
    if (pending_cr) out.push_back('\n');
    return out;
}

TEST(CleanCopy, MendsLineEndsAcrossItsBlocks) {
    const std::string block(1 << 20, ',');  // what the copy reads at a time
    const std::string record = "93042,0011,A\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"carriage return alone at a block's end", record + block.substr(record.size() + 1) + "\r93042\r\n" + record},
        {"carriage return and line feed across blocks",
         record + block.substr(record.size() + 1) + "\r\n" + record + "93042\r" + record},
        {"two carriage returns across blocks", record + block.substr(record.size() + 1) + "\r\r" + record + "\r"},
        {"byte-order mark and blank lines at the end", "\xEF\xBB\xBF" + record + "93042\r\n\r\n  \r"},
        {"carriage returns only", "93042,1\r93042,2\r93042,3"},
        {"blank lines at the end only", record + record + "\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream scan(c.bytes);
        const vr::Precheck checked = vr::precheck(scan, std::nullopt, std::nullopt);
        ASSERT_TRUE(checked.needs_copy());
        std::istringstream in(c.bytes);
        std::ostringstream out;
        const std::optional<unsigned long long> lines = vr::write_clean_copy(in, out, checked);
        ASSERT_TRUE(lines.has_value());
        const std::string copy = out.str();
        EXPECT_EQ(copy, cleaned_bytewise(c.bytes, checked));
        // As the information about the file the program read counts them.
        EXPECT_EQ(*lines, std::count(copy.begin(), copy.end(), '\n') + (!copy.empty() && copy.back() != '\n'));
    }
}

}  // namespace
