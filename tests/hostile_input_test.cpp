// Hostile inputs through the real programs: each case runs in its own
// directory inside a parent that must be left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::ScratchDir;

// A record that is well-formed for the contract layout (32 fields).
std::string contract_line(const std::string& instid = "1234") {
    // The identifier is the second field. The default 1234 matches the INSTID entry that
    // write_reference puts in 93042va.csv, while 9999 has no entry there.
    return "93042," + instid +
           ",A,0712345678906,C1,1,1,X,100.0,X,XX,1,01,100.0,01,XXX,0030000,X,XX,XX,XXXX,"
           "20050801,99991231,1,01,100.0,XX,XX,XXXXX,XX,XX,XXXXX";
}

// The three lines of 93042va.csv are what the alloc_block cases count as 3 valid entries, so a
// line added here changes their expected output.
void write_reference(const fs::path& dir) {
    testsupport::write_file(dir / "93042va.csv", "RECID,93042,Contract\nINSTID,1234,Example\nTERMS,1,\n");
    testsupport::write_file(dir / "subjcode.csv", "SUBJ,100,Subject\n");
    testsupport::write_file(dir / "postcode.csv", "PC,AB1 2CD,Somewhere\n");
}

// Takes the names directly inside dir and does not descend. The program may therefore write inside
// its run directory without changing the parent's listing.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// One row of the table. The test calls prepare after the reference files are written, so a case
// can empty or remove them, and it passes 93042 ahead of args. The texts in stderr_has and
// stdout_has may stand anywhere in the stream, and check may be null.
struct HostileCase {
    const char* name;
    std::function<void(const fs::path& run)> prepare;
    std::vector<std::string> args;  // after the program name
    int status;
    std::vector<std::string> stderr_has;
    std::vector<std::string> stdout_has;
    std::function<void(const fs::path& run, const RunResult&)> check;
};

// A ctest line shows the case by its name alone.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// Repeats line n times with end after each copy, so the result closes with a line end; n of 0
// gives an empty string.
std::string lines(int n, const std::string& line, const char* end = "\n") {
    std::string s;
    for (int i = 0; i < n; ++i) s += line + end;
    return s;
}

std::vector<HostileCase> cases() {
    std::vector<HostileCase> c;
    c.push_back({"binary_file",
                 [](const fs::path& d) {
                     std::string bytes;
                     // 37 is odd, so 256 steps in a row give each byte value once and 512 give
                     // each twice. The sequence starts 11, 48, 85 and takes in NUL and line feed.
                     for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) & 0xff));
                     testsupport::write_file(d / "data.csv", bytes);
                 },
                 {"data.csv"},
                 0,
                 {"Data Structure Error, please see error file."},
                 {},
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_NE(testsupport::read_file(d / "93042.err").find("Illegal character"), std::string::npos);
                 }});
    c.push_back({"nul_byte",
                 [](const fs::path& d) {
                     std::string l = contract_line();
                     // Index 16 counts from 0, which is position 17 in the expected message. It
                     // falls inside the fourth field, 0712345678906, which starts at index 13.
                     l[16] = '\0';
                     testsupport::write_file(d / "data.csv", lines(3, contract_line()) + l + "\n");
                 },
                 {"data.csv"},
                 0,
                 {"Line 00000004: Data Structure Error, please see error file."},
                 {},
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_NE(testsupport::read_file(d / "93042.err")
                                   .find("Illegal character (\\0) in Data File, Line 4 at position 17."),
                               std::string::npos);
                 }});
    c.push_back({"megabyte_line",
                 [](const fs::path& d) {
                     // 1 << 20 is 1048576 characters, far over the 4095 named in the message. The
                     // good record after it gives the program a normal line to meet next.
                     testsupport::write_file(d / "data.csv", std::string(1 << 20, 'A') + "\n" + contract_line() + "\n");
                 },
                 {"data.csv"},
                 0,
                 {"Data Structure Error"},
                 {},
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_NE(testsupport::read_file(d / "93042.err")
                                   .find("Line too long in Data File, Line 1 (more than 4095 characters)."),
                               std::string::npos);
                 }});
    c.push_back({"megabyte_line_allowed",
                 [](const fs::path& d) {
                     // The same data as megabyte_line, now run with -y: the long line must be
                     // counted as processed along with the good one, giving 2 lines.
                     testsupport::write_file(d / "data.csv", std::string(1 << 20, 'A') + "\n" + contract_line() + "\n");
                 },
                 {"data.csv", "-y", "-q"},
                 0,
                 {"Line 00000001: Data Structure Error"},
                 {"Complete. 2 lines from data.csv were processed"},
                 nullptr});
    // An empty file is not an open failure: the run completes with 0 lines and exits 1, not the
    // 255 of the cases that can't open a file.
    c.push_back({"empty_data_file",
                 [](const fs::path& d) { testsupport::write_file(d / "data.csv", ""); },
                 {"data.csv"},
                 1,
                 {},
                 {"Complete. 0 lines from data.csv were processed"},
                 nullptr});
    c.push_back({"data_file_is_a_directory",
                 [](const fs::path& d) { fs::create_directory(d / "data.csv"); },
                 {"data.csv"},
                 255,
                 {"Can't open: data.csv\n"},
                 {},
                 nullptr});
    c.push_back({"missing_data_file",
                 [](const fs::path&) {},
                 {"nothing.csv"},
                 255,
                 {"Can't open: nothing.csv\n"},
                 {},
                 nullptr});
    c.push_back({"read_only_directory",
                 [](const fs::path& d) {
                     // The data file has to be written before the permissions change, because
                     // afterwards an ordinary user can create nothing here.
                     testsupport::write_file(d / "data.csv", lines(2, contract_line()));
                     // Root writes into a read-only directory anyway, so a
                     // directory of the error file's name stands in there.
                     if (geteuid() == 0) fs::create_directory(d / "93042.err");
                     // Read and execute still let files be found and opened, so the run gets as
                     // far as creating its error file. The check gives the owner full rights back,
                     // without which the directory's files could not be deleted by an ordinary
                     // user.
                     fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec);
                 },
                 {"data.csv"},
                 255,
                 {"Can't open: 93042.err\n"},
                 {},
                 [](const fs::path& d, const RunResult&) { fs::permissions(d, fs::perms::owner_all); }});
    c.push_back({"error_file_on_full_device",
                 [](const fs::path& d) {
                     // Enough breaches to overflow any stdio buffer.
                     testsupport::write_file(d / "data.csv", lines(20000, contract_line("9999")));
                     // Opening /dev/full succeeds and writing to it fails for lack of space, so
                     // the message expected is "Can't write", not "Can't open".
                     fs::create_symlink("/dev/full", d / "93042.err");
                 },
                 {"data.csv", "-q", "-e0"},
                 255,
                 {"Can't write: 93042.err\n"},
                 {},
                 nullptr});
    c.push_back(
        {"empty_reference_files",
         [](const fs::path& d) {
             // These replace the files write_reference has just made. Empty reference files are
             // accepted: the run still exits 0 and reports 0 entries.
             testsupport::write_file(d / "93042va.csv", "");
             testsupport::write_file(d / "subjcode.csv", "");
             testsupport::write_file(d / "postcode.csv", "");
             testsupport::write_file(d / "data.csv", lines(2, contract_line()));
         },
         {"data.csv", "-q"},
         0,
         {},
         {"Finished Reading 0 Valid Entries.\nValid Entries need 0 bytes of memory. 0 Reallocations were made\n"},
         nullptr});
    c.push_back({"missing_postcode_file",
                 [](const fs::path& d) {
                     // The copy in the run directory goes too, so neither it nor the folder given
                     // with -p can supply the file.
                     fs::remove(d / "postcode.csv");
                     testsupport::write_file(d / "data.csv", lines(2, contract_line()));
                 },
                 {"data.csv", "-p/nonexistent/"},
                 255,
                 {"Can't open: postcode.csv\n"},
                 {},
                 nullptr});
    c.push_back({"hundred_thousand_codes",
                 [](const fs::path& d) {
                     std::string va = "RECID,93042,Contract\nINSTID,1234,Example\n";
                     // With the RECID and INSTID lines this makes 2 + 100000 = 100002 entries, the
                     // number the output must show.
                     for (int i = 0; i < 100000; ++i) va += "CONTID,C" + std::to_string(i) + ",\n";
                     testsupport::write_file(d / "93042va.csv", va);
                     testsupport::write_file(d / "data.csv", lines(2, contract_line()));
                 },
                 {"data.csv", "-q"},
                 0,
                 {},
                 {"Finished Reading 100002 Valid Entries."},
                 nullptr});
    for (const char* a : {"-a0", "-a1"}) {
        // a[2] is the digit after "-a", so "-a0" names its case alloc_block_0. Both settings must
        // load the same 3 entries.
        c.push_back({a[2] == '0' ? "alloc_block_0" : "alloc_block_1",
                     [](const fs::path& d) { testsupport::write_file(d / "data.csv", lines(2, contract_line())); },
                     {"data.csv", a, "-q"},
                     0,
                     {},
                     {"Finished Reading 3 Valid Entries."},
                     nullptr});
    }
    {
        std::vector<std::string> args{"data.csv"};
        // Makes -j31000 to -j31063, exactly 64 rules, the largest number the two cases here show
        // to be accepted.
        for (int i = 0; i < 64; ++i) args.push_back("-j" + std::to_string(31000 + i));
        c.push_back({"sixty_four_ignored_rules",
                     [](const fs::path& d) { testsupport::write_file(d / "data.csv", lines(1, contract_line())); },
                     args,
                     0,
                     {},
                     {"Complete. 1 lines from data.csv were processed"},
                     nullptr});
        // The first case holds its own copy of args, so this 65th rule reaches only the second.
        // That case makes no data file, and the messages it expects are about the rules.
        args.push_back("-j99999");
        c.push_back({"sixty_five_ignored_rules",
                     [](const fs::path&) {},
                     args,
                     255,
                     {"Too many rules to ignore.", "- Internal Error: #3\n"},
                     {},
                     nullptr});
    }
    {
        // Far longer than the 255 bytes Linux file systems commonly allow for a name. The message
        // must still repeat all 10000 characters, so a cut name fails the case.
        std::string longname(10000, 'n');
        c.push_back({"ten_thousand_character_name",
                     [](const fs::path&) {},
                     {longname},
                     255,
                     {"Can't open: " + longname + "\n"},
                     {},
                     nullptr});
    }
    // Control files are named from the identifier, as in 1234_042.ctl, so "../x" would lead to
    // x_042.ctl in the parent directory. The data is still processed and the exit is 0; only the
    // control file is refused.
    c.push_back({"institution_naming_a_path",
                 [](const fs::path& d) { testsupport::write_file(d / "data.csv", lines(2, contract_line("../x"))); },
                 {"data.csv", "-c", "-q"},
                 0,
                 {"Control file not updated: institution identifier \"../x\" is not valid.\n"},
                 {},
                 [](const fs::path& d, const RunResult& r) {
                     // The search starts at the parent and descends, so a control file fails the
                     // case whether it lands inside or outside the run directory.
                     EXPECT_EQ(r.out.find("Updating Control File"), std::string::npos);
                     for (const auto& e : fs::recursive_directory_iterator(d.parent_path()))
                         EXPECT_NE(e.path().extension(), ".ctl") << e.path();
                 }});
    return c;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

// Builds a parent with a run directory inside, lets the case prepare it, runs the program there
// and compares exit, streams and the parent's listing. The listing is taken after prepare, so what
// the case itself puts in the parent is not blamed on the program.
TEST_P(HostileInput, EndsAsExpectedAndTouchesNothingOutside) {
    const HostileCase& hc = GetParam();
    ScratchDir parent;
    fs::path run = parent / "run";
    fs::create_directory(run);
    write_reference(run);
    hc.prepare(run);
    auto before = listing(parent.path());

    std::vector<std::string> args{"93042"};
    args.insert(args.end(), hc.args.begin(), hc.args.end());
    RunResult r = testsupport::run_program(run, CONTRACT_PROGRAM, args);

    EXPECT_EQ(r.status, hc.status) << "stderr: " << r.err.substr(0, 400);
    // Each text is searched for on its own, so the order of the messages and anything printed
    // between them do not matter.
    for (const auto& s : hc.stderr_has)
        EXPECT_NE(r.err.find(s), std::string::npos) << "missing on stderr: " << s.substr(0, 80);
    for (const auto& s : hc.stdout_has) EXPECT_NE(r.out.find(s), std::string::npos) << "missing on stdout: " << s;
    // A null check becomes an empty std::function, which tests false. The expectations above do
    // not stop the test when they fail, so the check still runs and read_only_directory gets its
    // permissions back.
    if (hc.check) hc.check(run, r);
    EXPECT_EQ(listing(parent.path()), before);
    EXPECT_FALSE(fs::exists(parent / "x_042.ctl"));
}

// The case name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileInput, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// CR LF line ends anywhere read exactly as LF line ends.
TEST(HostileInputCrlf, DataReferenceAndControlFilesReadAsLf) {
    // Does one whole run in a fresh directory with eol in place of each line feed in all five
    // input files, and returns the results for comparison.
    auto run_with = [](const char* eol) {
        ScratchDir d;
        auto conv = [&](const std::string& s) {
            std::string o;
            for (char ch : s) {
                if (ch == '\n')
                    o += eol;
                else
                    o += ch;
            }
            return o;
        };
        d.write("93042va.csv", conv("RECID,93042,Contract\nINSTID,1234,Example\nTERMS,1,\n"));
        d.write("subjcode.csv", conv("SUBJ,100,Subject\n"));
        d.write("postcode.csv", conv("PC,AB1 2CD,Somewhere\n"));
        d.write("data.csv", conv(lines(3, contract_line())));
        // The name begins with 1234, the institution in the data lines, so -c finds this file to
        // update.
        d.write("1234_042.ctl", conv("[Contact]\nName=A Person\nTelephone=0123\nEmail=a@example.org\n"));
        auto r = d.run(CONTRACT_PROGRAM, {"93042", "data.csv", "-c", "-q"});
        return std::make_tuple(r.status, r.out.substr(r.out.find("Complete.") + 40), d.read("93042.err"),
                               d.read("1234_042.ctl"));
    };
    auto lf = run_with("\n");
    auto crlf = run_with("\r\n");
    EXPECT_EQ(std::get<0>(lf), std::get<0>(crlf));
    EXPECT_EQ(std::get<2>(lf), std::get<2>(crlf));
    EXPECT_EQ(std::get<3>(lf), std::get<3>(crlf));
    // The control file went in with CR LF ends and must come out with none, so line ends are
    // normalised on rewriting and not carried over.
    EXPECT_EQ(std::get<3>(crlf).find('\r'), std::string::npos);
}

// Hand-edited control files: long lines, no sections, duplicate sections.
TEST(HostileInputControlFile, OddControlFilesAreRewrittenSafely) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> after_has;
    };
    // Keys ahead of any section are dropped, so in no_sections "Name=x" comes back as an empty
    // "Name=" under a new [Contact]. With two [Contact] sections the later one counts, which
    // leaves "second". The long line must survive uncut.
    const Case table[] = {
        {"long_line",
         "[Contact]\nName=" + std::string(100000, 'n') + "\n",
         {"Name=" + std::string(100000, 'n') + "\n"}},
        {"no_sections", "Name=x\nEmail=y\n", {"[Contact]\n", "Name=\n", "[Control]\n"}},
        {"duplicate_sections", "[Contact]\nName=first\n[Contact]\nName=second\n", {"Name=second\n"}},
    };
    for (const auto& c : table) {
        ScratchDir d;
        write_reference(d.path());
        d.write("data.csv", lines(2, contract_line()));
        d.write("1234_042.ctl", c.before);
        auto r = d.run(CONTRACT_PROGRAM, {"93042", "data.csv", "-c", "-q"});
        // Either exit is accepted because this test is about the file left behind; other values,
        // such as the 255 of a failed open, are not.
        EXPECT_TRUE(r.status == 0 || r.status == 1) << c.name;
        std::string after = d.read("1234_042.ctl");
        for (const auto& s : c.after_has)
            EXPECT_NE(after.find(s), std::string::npos) << c.name << ": " << s.substr(0, 40);
        // The data file has two lines, so this shows that the run did update the file and did not
        // just leave the old text in place.
        EXPECT_NE(after.find("NumberOfRecords=2\n"), std::string::npos) << c.name;
    }
}

}  // namespace
