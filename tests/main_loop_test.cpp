// Whole runs of the contract program: reading lines, character checks,
// progress, the error limit, exit codes and the early ends of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "driver/main_loop.hpp"
#include "input/line_check.hpp"
#include "input/line_reader.hpp"
#include "test_support.hpp"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;

// Most tests here start the contract program on a small d.csv in a scratch folder and compare exit
// status, both console streams, the error file and the .INF file with text built by the helpers
// below. Expected output is put together as prelude, progress marks and summary, so it has to pass
// through steady() wherever timing lines appear. The later tests call LineReader and
// fold_legal_text directly, then run the engine inside the test process to compare repeated runs
// and shared reference tables.
const std::string kBanner =
    "TELO Record Validation Program\n93042.\nValidation Rules Version 1.3\nDate written: 2008-07-31 16:38:15\n";

// The elapsed time may tick over during a run; nothing else may vary.
std::string steady(std::string out) {
    static const std::regex elapsed("[0-9]+ seconds elapsed\\. [0-9]+ records/second\\.");
    // The replacement text must stay the same as the timing line in summary(), or no finished run
    // will compare equal.
    return std::regex_replace(out, elapsed, "T seconds elapsed. R records/second.");
}

// Takes the totals as they stand after steady(). The leading "\n\nComplete." is also the mark at
// which prelude() cuts.
std::string summary(unsigned long lines, unsigned long errors) {
    return "\n\nComplete. " + std::to_string(lines) +
           " lines from d.csv were processed \nT seconds elapsed. R records/second.\n" + std::to_string(errors) +
           " Errors in 93042.err\n0 Warnings in 93042.err\n";
}

// The row heading holds the zero-based number of its first line, and a row has 50 marks. For 120
// lines the headings are 00000000, 00000050 and 00000100, followed by 50, 50 and 20 marks.
std::string progress(unsigned lines, char mark = '.') {
    std::string out;
    for (unsigned i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            char head[16];
            std::snprintf(head, sizeof(head), "\n%08u: ", i);
            out += head;
        }
        out += mark;
    }
    return out;
}

// This is the form written to the error file. The message is joined on as a string, so its length
// is not bound by head, which needs 54 characters and a NUL for an eight-digit line number.
std::string structure_line(unsigned long line, const std::string& message) {
    char head[64];
    std::snprintf(head, sizeof(head), "\n%-16s Line %08lu: Data Structure Error ", "d.csv", line);
    return head + message + "\n";
}

// The matching notice on stderr, which points to the error file and leaves out the reason.
std::string see_error_file(unsigned long line) {
    char text[128];
    std::snprintf(text, sizeof(text), "\n%-16s Line %08lu: Data Structure Error, please see error file. \n", "d.csv",
                  line);
    return text;
}

// The character is passed as text because a NUL is reported as a backslash and a zero. Positions
// count from 1.
std::string illegal(const std::string& shown, unsigned long line, int position) {
    return "\nIllegal character (" + shown + ") in Data File, Line " + std::to_string(line) + " at position " +
           std::to_string(position) + ".\nProcessing terminated due to illegal character.\n";
}

// Each test gets a new fixture and so a new folder. The three reference files have one row each,
// which is where the counts of 1 in the EmptyFile output come from.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("93042va.csv", "TERMS,1,x\n");
        dir.write("subjcode.csv", "SUBJ,A100,x\n");
        dir.write("postcode.csv", "PC,AB1 2CD,x\n");
    }

    // Overwrites d.csv on each call, so a test can run several inputs in turn. The two positional
    // words go in front of the switches.
    RunResult run(const std::string& data, std::vector<std::string> args = {}) {
        dir.write("d.csv", data);
        args.insert(args.begin(), {"93042", "d.csv"});
        return dir.run(CONTRACT_PROGRAM, args);
    }

    // What a run with these switches writes before its first line.
    struct Prelude {
        std::string out, err_file;
    };
    // Runs the same switches on an empty file and keeps what comes before the summary. It replaces
    // d.csv and 93042.err, so call it before the run under test, whose own error file is expected
    // to start afresh with the same opening text.
    Prelude prelude(const std::vector<std::string>& args = {}) {
        RunResult r = run("", args);
        std::string out = r.out.substr(0, r.out.rfind("\n\nComplete."));
        return {out, dir.read("93042.err")};
    }

    std::string info() { return dir.read("93042.INF"); }

    ScratchDir dir;
};

TEST_F(RunTest, EmptyFile) {
    RunResult r = run("");
    // Status 1 means the run reached the end of its data. The tests below expect 0 when a
    // structure error or the error limit cuts it short.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, kBanner);
    EXPECT_EQ(steady(r.out),
              "Processing data file d.csv.\n"
              "Loading POSTCODEs\nFinished Reading 1 POSTCODEs.\n"
              "POSTCODEs need 11 bytes of memory. 0 Reallocations were made\n\n"
              "Loading SUBJCODEs\nFinished Reading 1 SUBJCODEs.\n"
              "SUBJCODEs need 8 bytes of memory. 0 Reallocations were made\n\n"
              "Loading Valid Entries\nFinished Reading 1 Valid Entries.\n"
              "Valid Entries need 5 bytes of memory. 0 Reallocations were made\n\n" +
                  summary(0, 0));
    EXPECT_NE(info().find("NumberOfRecords=0\n"), std::string::npos);
    EXPECT_NE(info().find("Version=2.27\n"), std::string::npos);
}

// Line counts and checksums for the ways a line can end.
TEST_F(RunTest, LineEndsAndChecksum) {
    struct Case {
        const char* name;
        std::string data;
        unsigned lines;
        // The XOR of the bytes that are not white space, so 'A' ^ 'B' is 65 ^ 66 = 3.
        unsigned checksum;
    };
    // Blank lines count as lines. In the last case the final CR LF is the line end, which leaves a
    // line holding one CR; it adds to the count but not to the checksum.
    const std::vector<Case> cases = {
        {"A B", "A B\n", 1, 'A' ^ 'B'},
        {"white space never counts", " A\tB \n\n", 2, 'A' ^ 'B'},
        {"CR LF reads as LF", "A B\r\nC\r\n", 2, 'A' ^ 'B' ^ 'C'},
        {"final line without LF", "A B\nCD", 2, 'A' ^ 'B' ^ 'C' ^ 'D'},
        {"CR-only line", "AB\n\r\r\n", 2, 'A' ^ 'B'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tabs are illegal characters; -y lets the run see the rest.
        RunResult r = run(c.data, {"-z", "-y"});
        EXPECT_EQ(r.status, 1);
        const std::string out = steady(r.out);
        // Cutting at the summary keeps the progress marks out of this comparison.
        EXPECT_EQ(out.substr(out.rfind("\n\nComplete.")), summary(c.lines, 0));
        EXPECT_NE(info().find("NumberOfRecords=" + std::to_string(c.lines) + "\n"), std::string::npos) << info();
        EXPECT_NE(info().find("Checksum=" + std::to_string(c.checksum) + "\n"), std::string::npos) << info();
    }
}

TEST_F(RunTest, ProgressFor120Lines) {
    std::string data;
    for (int i = 0; i < 120; ++i) data += "A B\n";
    // With -z the field rules add no errors: "A B" gives a dot and a zero total here, but 32
    // errors in ErrorLimit.
    Prelude pre = prelude({"-z"});
    RunResult r = run(data, {"-z"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(steady(r.out), pre.out + progress(120) + summary(120, 0));

    // -q drops the progress rows and leaves the prelude and summary as they were, so the same
    // prelude still serves.
    r = run(data, {"-z", "-q"});
    EXPECT_EQ(steady(r.out), pre.out + summary(120, 0));
}

TEST_F(RunTest, IllegalCharacter) {
    std::string data = "A B\nA B\nA B\n" + std::string(16, 'x') + "\xE9yz\nA B\n";
    Prelude pre = prelude({"-z"});
    RunResult r = run(data, {"-z"});
    EXPECT_EQ(r.status, 0);
    const std::string message = illegal("\xE9", 4, 17);
    // No summary follows, so there is no timing text to steady. The three good lines have their
    // marks and the bad line has none.
    EXPECT_EQ(r.out, pre.out + progress(3));
    EXPECT_EQ(r.err, kBanner + see_error_file(4));
    EXPECT_EQ(dir.read("93042.err"), pre.err_file + structure_line(4, message));
    // No statistics after a data structure error.
    EXPECT_EQ(info().find("NumberOfRecords"), std::string::npos);
    EXPECT_NE(info().find("DataStructureError="), std::string::npos);
    EXPECT_NE(info().find("Line 4 at position 17."), std::string::npos) << info();

    // -y reports every illegal character and goes on.
    data = "A B\n\x01\x7f\x80\n";
    r = run(data, {"-z", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("93042.err"),
              pre.err_file + structure_line(2, illegal("\x01", 2, 1)) + structure_line(2, illegal("\x80", 2, 3)));
    EXPECT_EQ(r.err, kBanner + see_error_file(2) + see_error_file(2));
    // The bad line still gets its dot, and structure errors stay out of the error total. For the
    // checksum below, 3 ^ 1 ^ 127 ^ 128 is 253, which is -3 as a signed byte and 4294967293 once
    // widened to 32 bits.
    EXPECT_EQ(steady(r.out), pre.out + progress(2) + summary(2, 0));
    // Bytes above 127 are folded in under -y: 'A'^'B'^1^127^128 as a signed byte.
    EXPECT_NE(info().find("Checksum=" + std::to_string(uint32_t(int32_t(int8_t('A' ^ 'B' ^ 1 ^ 127 ^ 128)))) + "\n"),
              std::string::npos)
        << info();
}

TEST_F(RunTest, TabSeparatedInputMeetsTheCharacterCheck) {
    Prelude pre = prelude({"-z", "-tt"});
    // -tt does not exempt the tab from the check for bytes below 32, so the run stops at position
    // 6, just after the five digits.
    RunResult r = run("93042\t1234\n", {"-z", "-tt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("93042.err"), pre.err_file + structure_line(1, illegal("\t", 1, 6)));
}

TEST_F(RunTest, NulBytes) {
    // The length is given because a plain C string would end at the NUL after 9 of the 13 bytes.
    std::string data("A B\n93042\0xy\n", 13);
    Prelude pre = prelude({"-z"});
    RunResult r = run(data, {"-z"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(dir.read("93042.err"), pre.err_file + structure_line(2, illegal("\\0", 2, 6)));

    // Under -y the line ends at the NUL: one field of a main-type record.
    r = run(data, {"-z", "-y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("93042.err"), pre.err_file + structure_line(2, illegal("\\0", 2, 6)) +
                                         structure_line(2, "Only 1 fields in Line 00000002\n"));
    EXPECT_NE(info().find("NumberOfRecords=2\n"), std::string::npos);
}

TEST_F(RunTest, OverLongLine) {
    const std::string message =
        "\nLine too long in Data File, Line 2 (more than 4095 characters).\nProcessing terminated due to line "
        "length.\n";
    std::string data = "B\n" + std::string(5000, 'A') + "\nC\n";
    Prelude pre = prelude({"-z"});
    RunResult r = run(data, {"-z"});
    EXPECT_EQ(r.status, 0);
    // Without -y the long line ends the run, so its report is the last thing in the error file.
    EXPECT_EQ(dir.read("93042.err"), pre.err_file + structure_line(2, message));
    EXPECT_EQ(r.err, kBanner + see_error_file(2));

    // Under -y the first 4095 characters are the line and it counts once.
    r = run(data, {"-z", "-y"});
    EXPECT_EQ(r.status, 1);
    // The 905 characters past the limit must be skipped up to the line feed; read as a further
    // line they would make the count 4.
    EXPECT_EQ(steady(r.out), pre.out + progress(3) + summary(3, 0));
    // 4095 is odd, so the run of 'A's folds to a single 'A' and the sum is 66 ^ 65 ^ 67 = 64.
    // Folding all 5000 would cancel them and give 1.
    EXPECT_NE(info().find("Checksum=" + std::to_string('B' ^ 'A' ^ 'C') + "\n"), std::string::npos) << info();

    // 4095 characters, with or without CR LF, is an ordinary line.
    for (const char* end : {"\n", "\r\n"}) {
        // The CR before the line feed belongs to the line end and must not count towards the 4095.
        r = run(std::string(4095, 'A') + end + "C\n", {"-z"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(dir.read("93042.err"), pre.err_file);
    }
}

// Lines that raise every field's rule: 32 errors each.
TEST_F(RunTest, ErrorLimit) {
    const std::string data = "A B\nA B\nA B\n";
    const std::string exceeded = "\nThe maximum number of errors has been exceeded.\nProcessing will be terminated.\n";
    Prelude pre = prelude();
    RunResult r = run(data, {"-e5"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(steady(r.out), pre.out + progress(1, 'X') + exceeded + summary(1, 32));

    r = run(data, {"-e32"});
    EXPECT_EQ(steady(r.out), pre.out + progress(1, 'X') + summary(1, 32));

    r = run(data, {"-e33"});
    EXPECT_EQ(steady(r.out), pre.out + progress(2, 'X') + exceeded + summary(2, 64));

    // -q hides the marks but not the limit message.
    r = run(data, {"-e5", "-q"});
    EXPECT_EQ(steady(r.out), pre.out + exceeded + summary(1, 32));

    // A limit of 0 turns the check off, so all three lines are read: 3 times 32 is 96.
    r = run(data, {"-e0"});
    EXPECT_EQ(steady(r.out), pre.out + progress(3, 'X') + summary(3, 96));
}

TEST_F(RunTest, InternalErrors) {
    // Calls dir.run directly, because run() would put d.csv on the command line.
    RunResult r = dir.run(CONTRACT_PROGRAM, {"93042", "missing.csv"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, kBanner + "Can't open: missing.csv\n93042- Internal Error: #4\n");

    r = dir.run(CONTRACT_PROGRAM, {"93042", "-f5", "-k"});
    EXPECT_EQ(r.status, 3);
    // The whole of stderr is compared, so this also proves that no banner is written with these
    // switches.
    EXPECT_EQ(r.err, "00000000 #############    ### ######## 3      ####   #\n");
    // The number given to -f, padded to eight digits, names the output files; this run must stop
    // before creating its .INF file.
    EXPECT_FALSE(dir.exists("00000005.INF"));
}

TEST_F(RunTest, BatchStructureError) {
    dir.write("93042.bin", std::string(4, '\0'));
    dir.write("93042rl.csv", "");
    RunResult r = run("A B\nA\x01\n", {"-f7", "-odump.txt"});
    EXPECT_EQ(r.status, 0);
    const std::string message = illegal("\x01", 2, 2);
    const std::string marker = "00000002 #############    ### ######## 0     ####   #\n";
    // Stops the test here if stderr is too short, since the subtraction below would wrap round and
    // substr would throw.
    ASSERT_GE(r.err.size(), marker.size());
    EXPECT_EQ(r.err.substr(r.err.size() - marker.size()), marker);
    // With these switches neither progress nor summary goes to stdout.
    EXPECT_EQ(r.out, "");
    const std::string errors = dir.read("00000007.ERRORS");
    // The 2 allows for the line feed before the message and the one after it.
    EXPECT_EQ(errors.substr(errors.size() - message.size() - 2), "\n" + message + "\n");
    const std::string inf = dir.read("00000007.INF");
    EXPECT_NE(inf.find("ExitCode=0\n"), std::string::npos) << inf;
    EXPECT_NE(inf.find("DataStructureError="), std::string::npos) << inf;
}

// The reader on its own: buffer boundaries, CR LF pairs, and read errors.
TEST(LineReader, SplitsAcrossTinyBuffers) {
    ScratchDir dir;
    // Just the CR directly before a line feed is dropped, so "cd\r\r\n" keeps one CR. The last
    // line has no line feed.
    dir.write("in", "ab\r\ncd\r\r\n\r\nxyz");
    FILE* f = std::fopen((dir / "in").c_str(), "rb");
    ASSERT_TRUE(f);
    // With buffers of 1 to 3 bytes a CR and its LF can arrive in different fills; the lines must
    // come out the same for every size.
    for (size_t size : {1u, 2u, 3u, 4096u}) {
        // The previous reader left the file at its end.
        std::rewind(f);
        engine::LineReader reader(f, size);
        char line[8] = {};
        engine::LineRead read;
        std::vector<std::string> got;
        while (reader.next(line, 4, read)) got.push_back(std::string(line, read.length) + (read.line_feed ? "|" : "."));
        EXPECT_EQ(got, (std::vector<std::string>{"ab|", "cd\r|", "|", "xyz."})) << size;
        EXPECT_FALSE(reader.failed());
    }
    std::fclose(f);
}

TEST(LineReader, OverLongAndFailed) {
    ScratchDir dir;
    // Against a limit of 4 these lines are too long, an exact fit, and too long by one character.
    dir.write("in", "abcdef\nabcd\r\nabcde\r\n");
    FILE* f = std::fopen((dir / "in").c_str(), "rb");
    ASSERT_TRUE(f);
    engine::LineReader reader(f, 3);
    char line[8] = {};
    engine::LineRead read;
    ASSERT_TRUE(reader.next(line, 4, read));
    EXPECT_TRUE(read.too_long);
    EXPECT_EQ(std::string(line, read.length), "abcd");
    // The next line must be the second one, not the "ef" left over from the first.
    ASSERT_TRUE(reader.next(line, 4, read));
    // The CR stands in fifth place, yet it is part of the line end and so does not make the line
    // too long.
    EXPECT_FALSE(read.too_long);
    EXPECT_EQ(std::string(line, read.length), "abcd");
    ASSERT_TRUE(reader.next(line, 4, read));
    EXPECT_TRUE(read.too_long);
    EXPECT_FALSE(reader.next(line, 4, read));
    std::fclose(f);

    // Reading a directory fails rather than looking like an empty file.
    FILE* d = std::fopen(dir.path().c_str(), "r");
    // Some platforms refuse to open a directory at all; the check is then skipped.
    if (d) {
        engine::LineReader bad(d);
        EXPECT_FALSE(bad.next(line, 4, read));
        // next() returns false both at the end and on an error, so callers need failed() to tell
        // them apart.
        EXPECT_TRUE(bad.failed());
        std::fclose(d);
    }
}

}  // namespace

namespace {

// The word-at-a-time check against a plain per-character one.
TEST(LineCheck, MatchesCharacterByCharacter) {
    // Works on a copy of the sum and stores it back at the end, so illegal text leaves the
    // caller's sum unchanged. fold_legal_text is held to the same rule.
    auto reference = [](const std::string& text, uint8_t& sum) {
        uint8_t x = sum;
        for (unsigned char c : text) {
            if (c < 32 || c > 127) return false;
            if (c != ' ') x ^= c;
        }
        sum = x;
        return true;
    };
    const std::string base = "93042,1234,A, 5900185300702 ,C1,1,1,1,100.0,  1,01~\x7f";
    std::vector<std::string> texts;
    // Taking every prefix covers each possible remainder after the last whole word, including
    // empty text.
    for (size_t n = 0; n <= base.size(); ++n) texts.push_back(base.substr(0, n));
    for (char bad : {'\0', '\t', '\x1f', '\x80', '\xff'})
        for (size_t at : {0u, 5u, 7u, 8u, 15u, 23u, 40u}) {
            // The bad byte is tried at the start, inside, and on both sides of an eight-byte
            // boundary, as at 7 and 8.
            std::string t = base;
            t[at] = bad;
            texts.push_back(t);
        }
    texts.push_back(std::string(17, ' '));
    texts.push_back(std::string(4095, 'A'));
    for (const auto& t : texts) {
        // A non-zero start shows that the text is folded into the existing sum rather than
        // replacing it.
        uint8_t want = 0x5a, got = 0x5a;
        bool legal = reference(t, want);
        EXPECT_EQ(engine::fold_legal_text(t.data(), static_cast<uint32_t>(t.size()), got), legal) << t.size();
        EXPECT_EQ(got, want) << t.size();
    }
}

}  // namespace

namespace {

// Two runs in one process see nothing of each other: counts, checksum,
// start columns and open files are all fresh.
TEST(InProcessRun, RunsTwiceAlike) {
    ScratchDir dir;
    dir.write("93042va.csv", "TERMS,1,x\n");
    dir.write("subjcode.csv", "SUBJ,A100,x\n");
    dir.write("postcode.csv", "PC,AB1 2CD,x\n");
    dir.write("d.csv", "A B\nC,\"D\",E\n");
    testsupport::InDirectory in_dir(dir.path());
    // Both streams are opened before the first count of descriptors, so they do not look like
    // leaks.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    // The descriptor used to list the folder is counted too, but equally before and after a run,
    // so it cancels out.
    auto open_files = [] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
        return n;
    };
    std::vector<std::string> words = {"93042", "d.csv", "-z", "-q"};
    std::vector<char*> argv;
    // argv points into words, which must stay alive and unchanged while argv is in use.
    for (auto& w : words) argv.push_back(w.data());
    std::vector<std::string> infos;
    for (int i = 0; i < 2; ++i) {
        const size_t before = open_files();
        EXPECT_EQ(engine::engine_run(contract::record(), static_cast<int>(argv.size()), argv.data(),
                                     engine::Console{out, err}),
                  1);
        EXPECT_EQ(open_files(), before);  // the data and error files are closed
        std::string inf = testsupport::read_file("93042.INF");
        // What comes before [Main] is left out of the comparison.
        infos.push_back(inf.substr(inf.find("[Main]")));
    }
    EXPECT_EQ(infos[0], infos[1]);
    // Commas and quotes count as well, but each occurs twice here and cancels, which leaves A to
    // E: 65.
    EXPECT_NE(infos[0].find("Checksum=" + std::to_string('A' ^ 'B' ^ 'C' ^ ',' ^ '"' ^ 'D' ^ '"' ^ ',' ^ 'E') + "\n"),
              std::string::npos)
        << infos[0];
    std::fclose(out);
    std::fclose(err);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string stream_text(FILE* f) {
    // The engine has just written to this stream; it must be flushed and rewound before it can be
    // read.
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    return text;
}

// Every file the run left, and its console, with the clock's lines left out.
std::string run_in(const fs::path& dir, std::vector<std::string> words, engine::ReferenceTables* shared,
                   int& status) {
    const fs::path home = fs::current_path();
    // The run uses relative file names, so the current folder decides which files it reads and
    // writes. It is put back before the results are gathered.
    fs::current_path(dir);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    status = engine::engine_run(contract::record(), static_cast<int>(argv.size()), argv.data(),
                                engine::Console{out, err}, shared);
    // Must come before the closes, because a tmpfile is deleted when closed.
    std::string all = "out:" + stream_text(out) + "err:" + stream_text(err);
    std::fclose(out);
    std::fclose(err);
    fs::current_path(home);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    // Directory order is unspecified; without the sort, two equal runs could give different text.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) all += f.filename().string() + ":" + testsupport::read_file(f);
    // The elapsed seconds as well as the rate: a run may cross a second.
    return std::regex_replace(all, std::regex("(Seconds[A-Za-z]*=)[^\n]*|[0-9]+ (seconds elapsed)[^\n]*"), "$1$2");
}

void reference_data(const fs::path& dir) {
    for (const char* f : {"93042va.csv", "93042rl.csv", "postcode.csv", "subjcode.csv", "contract-sample.csv"})
        fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / f, dir / f);
    fs::copy_file(fs::path(BUILT_DATA_DIR) / "93042.bin", dir / "93042.bin");
}

// Tables loaded once and shared give every run what loading its own gives;
// tables loaded for other switches are refused.
TEST(InProcessRun, SharedTablesGiveWhatLoadingGives) {
    const std::vector<std::vector<std::string>> switch_sets = {
        {"-e0"}, {"-e0", "-x", "-v"}, {"-f7", "-odump.txt"}, {"-e0", "-a1", "-c"}};
    for (const auto& switches : switch_sets) {
        std::vector<std::string> words{"93042", "contract-sample.csv"};
        words.insert(words.end(), switches.begin(), switches.end());
        ScratchDir own, shared;
        reference_data(own.path());
        reference_data(shared.path());  // where the shared tables are loaded
        const fs::path home = fs::current_path();
        fs::current_path(shared.path());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        std::unique_ptr<engine::ReferenceTables> tables =
            engine::load_reference_tables(contract::record(), static_cast<int>(argv.size()), argv.data());
        // Goes back before the assertion, so that a failed load does not leave later tests in the
        // scratch folder.
        fs::current_path(home);
        ASSERT_TRUE(tables) << words[2];
        int own_status = 0, shared_status = 0;
        const std::string expected = run_in(own.path(), words, nullptr, own_status);
        // Twice: a run leaves the tables as it found them.
        for (int again = 0; again < 2; ++again) {
            // run_in reports every file in the folder, so leftovers from an earlier run would
            // spoil the comparison.
            ScratchDir fresh;
            reference_data(fresh.path());
            EXPECT_EQ(run_in(fresh.path(), words, tables.get(), shared_status), expected) << words[2];
            EXPECT_EQ(shared_status, own_status) << words[2];
        }
    }
    ScratchDir dir;
    reference_data(dir.path());
    const fs::path home = fs::current_path();
    fs::current_path(dir.path());
    std::vector<std::string> words{"93042", "contract-sample.csv", "-x"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    auto tables = engine::load_reference_tables(contract::record(), static_cast<int>(argv.size()), argv.data());
    fs::current_path(home);
    ASSERT_TRUE(tables);
    int status = 0;
    // The tables were loaded with -x and this run leaves it out, so it must be refused with -1
    // instead of using them.
    const std::string said = run_in(dir.path(), {"93042", "contract-sample.csv"}, tables.get(), status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(said.find("Reference tables loaded with other switches."), std::string::npos);
}

}  // namespace
