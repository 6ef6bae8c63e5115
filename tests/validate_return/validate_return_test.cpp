// validate-return end to end: the real programs on small files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "staff_record.hpp"
#include "test_support.hpp"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Tests pass paths built from this folder as arguments and also expect them, as the same strings,
// at the start of output lines. The tool must therefore print a file name just as it was given.
const fs::path kData = VALIDATOR_DATA_DIR;

// Splits at newlines alone, so a carriage return stays at the end of its line; the CSV test relies
// on that to see CRLF row ends. A final newline adds no empty last line, and empty text gives an
// empty vector, which callers must rule out before they take element 0.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Both bounds are 1-based and inclusive, and from must be at least 1, since all[i - 1] would
// otherwise index before the start. A range past the end of the file is cut short or gives an
// empty string. Each line taken gets its own newline, so pieces can be joined and every record
// still stands on a line of its own.
std::string sample_lines(const std::string& name, std::size_t from, std::size_t to) {
    std::vector<std::string> all = lines_of(testsupport::read_file(kData / name));
    std::string out;
    for (std::size_t i = from; i <= to && i <= all.size(); ++i) out += all[i - 1] + "\n";
    return out;
}

// Runs the tool in dir (which starts empty unless the test wrote files).
RunResult tool(const ScratchDir& dir, std::vector<std::string> args) {
    // The run helpers take the whole argument vector, with the program's own name as element 0.
    // The vector was passed by value, so inserting here leaves the caller's list alone.
    args.insert(args.begin(), "validate-return");
    return dir.run(VALIDATE_RETURN, args);
}

// Output that is not JSON makes parse throw, which ends the calling test as failed. The status
// check comes first so that both streams are already in the log when that happens.
Json json_run(const ScratchDir& dir, std::vector<std::string> args, int expected_status) {
    args.insert(args.begin(), {"--format", "json"});
    RunResult r = tool(dir, args);
    EXPECT_EQ(r.status, expected_status) << r.out << r.err;
    return Json::parse(r.out);
}

// Gives one entry per breach in document order, so a line with two breaches appears twice. The
// entry must have a breaches key, because operator[] on a const Json may not be used with a
// missing key; output made with --quiet has none.
std::vector<unsigned long> breach_lines(const Json& file) {
    std::vector<unsigned long> out;
    for (const Json& b : file["breaches"]) out.push_back(b["line"]);
    return out;
}

// Each sample exists in both layouts and must give the same counts in either one: 7 errors, 1
// warning and 33 records for contract, 7, 0 and 30 for staff. The empty problems list shows that
// the failed verdict comes from the rules and not from the shape of the file.
TEST(ValidateReturn, PicksProgramAndLayoutFromTheFile) {
    struct Case {
        const char* file;
        const char* program;
        const char* layout;
        unsigned errors, warnings, records;
    } cases[] = {
        {"contract-sample.csv", "93042", "comma", 7, 1, 33},
        {"contract-sample.asc", "93042", "fixed", 7, 1, 33},
        {"staff-sample.csv", "93041", "comma", 7, 0, 30},
        {"staff-sample.asc", "93041", "fixed", 7, 0, 30},
    };
    // Shared by the four runs, so the emptiness check at the end covers them all: without --keep
    // or --html the tool leaves nothing in its working directory.
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Json doc = json_run(dir, {(kData / c.file).string()}, 1);
        const Json& f = doc["files"][0];
        EXPECT_EQ(f["program"], c.program);
        EXPECT_EQ(f["layout"], c.layout);
        EXPECT_EQ(f["verdict"], "failed");
        EXPECT_EQ(f["errors"], c.errors);
        EXPECT_EQ(f["warnings"], c.warnings);
        EXPECT_EQ(f["records"], c.records);
        EXPECT_TRUE(f["problems"].empty());
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Each usual mistake is named on its line; those that can be worked round
// leave the breaches on the lines an editor shows.
TEST(ValidateReturn, NamesTheUsualMistakes) {
    // Of these six records only the last has a breach, so an expected breach line is 6 plus the
    // number of lines put in front. A title line moves it to 7. A byte-order mark adds bytes but
    // no line, and leaves it at 6.
    const std::string records = sample_lines("contract-sample.csv", 1, 6);  // line 6 breaks rule 31552
    std::string cr_only = records;
    for (char& c : cr_only) {
        if (c == '\n') c = '\r';
    }
    std::string tabs = records;
    for (char& c : tabs) {
        if (c == ',') c = '\t';
    }
    struct Case {
        const char* name;
        // A std::string because some cases hold NUL bytes, and these give their length outright: 6
        // for the UTF-16 start, 12 for the binary one. Built from a plain literal, they would stop
        // at the first NUL. The literals are also split in places, since a hex escape takes in any
        // hex digits that follow: \xFE before 9, or \x7F before the E of ELF, would read as one
        // longer number.
        std::string bytes;
        std::vector<std::string> options;
        const char* problem;
        unsigned long line;
        // False where the tool gives up before it applies any rule. The verdict is still failed
        // and the exit status still 1, but the breach list has to be empty.
        bool validated;
        std::vector<unsigned long> breaches;
    } cases[] = {
        {"bom", "\xEF\xBB\xBF" + records, {}, "byte-order mark", 1, true, {6}},
        {"header", "RECID,INSTID,CAMPID,STAFFID\n" + records, {}, "column titles", 1, true, {7}},
        {"trailing blank", records + "\n\n", {}, "ends with 2 blank lines", 7, true, {6}},
        {"cr only", cr_only, {}, "carriage return alone", 1, true, {6}},
        {"empty", "", {}, "the file is empty", 1, false, {}},
        {"other record type", records, {"--program", "staff"}, "contract records (93042), not staff", 1, false, {}},
        {"other layout", records, {"--layout", "fixed"}, "comma-separated, not fixed-length", 1, false, {}},
        {"tabs", tabs, {}, "separated by tabs", 1, false, {}},
        {"utf-16",
         std::string("\xFF\xFE"
                     "9\0"
                     "3\0",
                     6),
         {},
         "UTF-16",
         1,
         false,
         {}},
        {"not a record file", "hello\n", {}, "does not start with a record type", 1, false, {}},
        {"binary",
         std::string("\x7F"
                     "ELF\x02\x01\0\0\r\0\r\n",
                     12),
         {},
         "not a text file",
         1,
         false,
         {}},
        // Titles over lines of other numbers are not a record file's titles.
        {"reference file",
         "RULE,FIELD\n33559,3,STAFFID,99\n",
         {},
         "line 1 does not start with a record type",
         1,
         false,
         {}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data.csv", c.bytes);
        // Options go in front of the file name; the name data.csv is reused, so each case
        // overwrites the file of the one before.
        std::vector<std::string> args = c.options;
        args.push_back("data.csv");
        Json doc = json_run(dir, args, 1);
        const Json& f = doc["files"][0];
        EXPECT_EQ(f["verdict"], "failed");
        EXPECT_EQ(f["validated"], c.validated);
        // An assertion rather than an expectation, because the lines below index the first
        // problem. When it fails, the remaining cases do not run.
        ASSERT_FALSE(f["problems"].empty());
        // Just the first entry is compared, so the planted mistake must be reported ahead of
        // anything else the tool finds in the file.
        EXPECT_NE(f["problems"][0]["text"].get<std::string>().find(c.problem), std::string::npos)
            << f["problems"][0]["text"];
        EXPECT_EQ(f["problems"][0]["line"], c.line);
        EXPECT_FALSE(f["problems"][0]["fix"].get<std::string>().empty());
        EXPECT_EQ(breach_lines(f), c.breaches);
        EXPECT_TRUE(f["structure_errors"].empty()) << f["structure_errors"];
    }
}

// The mistakes spreadsheets make, each named on its true line beside what
// the programs say, with the breaches that only follow from it left out.
TEST(ValidateReturn, NamesTheMistakesOfSpreadsheets) {
    const std::string head = sample_lines("contract-sample.csv", 1, 2);
    const std::string line3 = sample_lines("contract-sample.csv", 3, 3);  // its contract id is C3
    const std::string tail = sample_lines("contract-sample.csv", 4, 5);
    auto with3 = [&](const std::string& from, const std::string& to) {
        std::string l = line3;
        l.replace(l.find(from), from.size(), to);
        return head + l + tail;
    };
    // Replaces every match in the text, not one per line: with a comma as from, each comma of each
    // line changes.
    auto each_line = [](std::string text, const std::string& from, const std::string& to) {
        // The search goes on after the inserted text because that text may contain what is sought.
        // With a newline replaced by a comma and a newline, "a\n" becomes "a,\n" and the position
        // moves from 1 to 3, the end. Advancing by less would find the same newline again and
        // insert commas without end.
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
        unsigned long line;
        std::vector<unsigned long> breaches;
    } cases[] = {
        {"commas row", head + line3 + std::string(31, ',') + "\n" + tail, "line 4 is an empty row (only commas)", 4, {}},
        {"spaces row", head + line3 + "     \n" + tail, "line 4 holds only spaces: an empty row", 4, {}},
        {"blank line", head + "\n" + line3 + tail, "line 3 is blank, in the middle of the file", 3, {}},
        {"doubled quote", with3(",C3,", ",\"C\"\"2\","), "line 3 has a doubled quote in \"C\"\"2\"", 3, {}},
        {"latin-1", with3(",C3,", ",C\xE9,"), "the byte 0xE9 is probably \"\u00E9\" in Latin-1", 3, {}},
        {"utf-8", with3(",C3,", ",C\u00E9,"), "the bytes 0xC3 0xA9 are \"\u00E9\" in UTF-8", 3, {}},
        {"line break in quotes", with3(",C3,", ",\"C\n3\","), "line 3 ends inside a quoted value", 3, {}},
        {"trailing comma", each_line(head + line3 + tail, "\n", ",\n"), "line 1 ends with a comma", 1, {1, 2, 3, 4, 5}},
        {"leading zeros", with3("93042,0011,", "93042,11,"), "INSTID is 11, not 4 digits: its leading zeros were dropped (0011)", 3, {3}},
        {"spaces after commas", each_line(head, ",", ", ") + line3 + tail, "line 1 has a space after each comma", 1, {}},
        {"other record type", head + sample_lines("staff-sample.csv", 2, 2) + tail, "line 3 is a staff record (93041) in a file of contract records", 3, {}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("data.csv", c.bytes);
        Json doc = json_run(dir, {"data.csv"}, 1);
        const Json& f = doc["files"][0];
        EXPECT_EQ(f["validated"], true);
        // Other problems may stand beside the expected one, so the loop looks through the whole
        // list and checks the line and the fix of those that match. Without this flag a list with
        // no match would pass unnoticed.
        bool named = false;
        for (const Json& p : f["problems"]) {
            if (p["text"].get<std::string>().find(c.problem) == std::string::npos) continue;
            named = true;
            EXPECT_EQ(p["line"], c.line);
            EXPECT_FALSE(p["fix"].get<std::string>().empty());
        }
        EXPECT_TRUE(named) << f["problems"];
        // The breach lines of this case are not compared, so its empty list in the table says
        // nothing about what the tool reports.
        if (std::string(c.name) != "spaces after commas") {
            EXPECT_EQ(breach_lines(f), c.breaches);
        }
    }
}

// The exit status is 0 when all files pass, 1 when one fails and 3 when one could not be checked;
// a bad command line gives 2 and is tested further down. The gravest outcome wins: clean.csv,
// missing.csv and the sample together give 3, although the sample alone gives 1.
TEST(ValidateReturn, VerdictsAndExitCodes) {
    ScratchDir dir;
    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 5));
    dir.write("warning.csv", sample_lines("contract-sample.csv", 33, 33));
    // The title line is not counted as a record: the expected totals stay at 33 for a file of 34
    // lines.
    dir.write("titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + sample_lines("contract-sample.csv", 1, 33));
    const std::string sample = (kData / "contract-sample.csv").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string first_line;
        // The default lets most rows leave this out. For the last row the empty string is the test
        // itself: standard input with nothing in it counts as a file problem, not as a pass.
        std::string input = "";
    } cases[] = {
        {{"clean.csv"}, 0, "clean.csv: PASSED, 0 errors and 0 warnings in 5 records"},
        {{"warning.csv"}, 0, "warning.csv: PASSED, 0 errors and 1 warning in 1 record"},
        {{"--strict", "warning.csv"}, 1, "warning.csv: FAILED, 0 errors and 1 warning in 1 record"},
        {{sample}, 1, sample + ": FAILED, 7 errors and 1 warning in 33 records"},
        {{"--max-errors", "2", sample},
         1,
         sample + ": FAILED, 2 errors and 0 warnings in the first 12 of 33 records (stopped at the error limit)"},
        // The titles' own breaches do not use up the limit.
        {{"--max-errors", "2", "titled.csv"},
         1,
         "titled.csv: FAILED, 1 file problem, 2 errors and 0 warnings in the first 12 of 33 records (stopped at the "
         "error limit)"},
        {{"--max-errors", "18446744073709551615", "titled.csv"},
         1,
         "titled.csv: FAILED, 1 file problem, 7 errors and 1 warning in 33 records"},
        {{"missing.csv"}, 3, "missing.csv: NOT CHECKED, no such file"},
        {{"clean.csv", "missing.csv", sample}, 3, "clean.csv: PASSED, 0 errors and 0 warnings in 5 records"},
        {{"-"}, 1, "-: FAILED, 1 error and 0 warnings in 6 records", sample_lines("contract-sample.csv", 1, 6)},
        // The program does not share our standard input: it must get the file itself.
        {{"/dev/stdin"},
         1,
         "/dev/stdin: FAILED, 1 error and 0 warnings in 6 records",
         sample_lines("contract-sample.csv", 1, 6)},
        {{"-"}, 1, "-: FAILED, not validated, 1 file problem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_line);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "validate-return");
        // Calls dir.run directly because tool() has no way to hand over standard input.
        RunResult r = dir.run(VALIDATE_RETURN, args, c.input);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(lines_of(r.out)[0], c.first_line);
        if (c.status == 3) {
            // Said once, in the verdict.
            EXPECT_EQ(r.err.find("missing.csv: no such file"), std::string::npos) << r.err;
        }
    }
}

// Verdicts that could not be written must not read as a pass.
TEST(ValidateReturn, UnwrittenResultsAreAFailure) {
    ScratchDir dir;
    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 5));
    for (const char* format : {"text", "json"}) {
        SCOPED_TRACE(format);
        // The shell is there for the redirection. Every write to /dev/full fails with a no-space
        // error, and the shell's status is that of the tool. Output this small may sit in a buffer
        // until the end, so the tool has to notice a failure of its last flush too. The path is
        // put in single quotes and so must not contain one.
        RunResult r = dir.run(
            "/bin/sh",
            {"sh", "-c", std::string("'") + VALIDATE_RETURN + "' --format " + format + " clean.csv > /dev/full"});
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("cannot write the results"), std::string::npos) << r.err;
    }
    // A reader that stops early is no failure to report.
    RunResult r = dir.run("/bin/sh", {"sh", "-c",
                                      std::string("'") + VALIDATE_RETURN + "' " + (kData / "contract-sample.csv").string() +
                                          " clean.csv clean.csv | head -c 1 >/dev/null; :"});
    // The closing colon makes the shell return 0 whatever the tool did, so this line shows no more
    // than that the shell ran. The two checks of standard error below carry the test.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
}

// The switches read the same way as the programs' and name what they assume.
TEST(ValidateReturn, ConsistentCommandLine) {
    ScratchDir dir;
    const std::string sample = (kData / "contract-sample.csv").string();
    // A limit of 0 means no limit, so the counts are those of the whole file.
    RunResult whole = tool(dir, {"--max-errors", "0", sample});
    EXPECT_EQ(lines_of(whole.out).at(0), sample + ": FAILED, 7 errors and 1 warning in 33 records");

    // A dash is no useful folder name, so standard input gets the folder standard-input under the
    // kept one; the two checks below look for the one name and for the absence of the other.
    RunResult kept = dir.run(VALIDATE_RETURN, {"validate-return", "--keep", "kept", "-"}, sample_lines("contract-sample.csv", 1, 6));
    EXPECT_EQ(kept.status, 1) << kept.err;
    EXPECT_TRUE(dir.exists("kept/standard-input/93042.err"));
    EXPECT_FALSE(dir.exists("kept/-"));

    // The record type is given but the layout is not, so the tool has to say which layout it took
    // and which option would settle it.
    RunResult assumed = tool(dir, {"--program", "contract", sample});
    EXPECT_NE(assumed.out.find(sample + ": note: validated as comma-separated, the layout of its first line; give "
                                        "--layout comma or fixed to choose\n"),
              std::string::npos)
        << assumed.out;
}

// Needs read and write faults, which the sanitized build does not inject.
#if defined(FAULTINJECT_LIBRARY) && !defined(SANITIZED_PROGRAMS)
RunResult run_with_faults(const ScratchDir& dir, std::vector<std::string> args, std::vector<std::string> env) {
    // The dynamic loader puts this library ahead of the others, so it can answer calls such as
    // read or fsync itself. The variable is inherited, so programs that the tool starts are
    // affected as well. The FAULT_ settings passed in env choose the call, its number and the
    // path.
    env.push_back(std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY);
    args.insert(args.begin(), "validate-return");
    return testsupport::run_program(dir.path(), VALIDATE_RETURN, args, "", env);
}

// How many calls of a family on a path one process of a fault-free run
// made at most: the number of the last one.
unsigned long last_call(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& family,
                        const std::string& path) {
    // The log lies beside the scratch directory and not in it, so it does not become one more file
    // there. The directory's own contents do not cover it, which is why it is removed by hand
    // below.
    const fs::path log = dir.path().string() + ".count";
    run_with_faults(dir, args, {"FAULT_PATH=" + path, "FAULT_LOG=" + log.string()});
    // The log can have one line of counts for each process, and the largest is kept. It stays 0
    // when the family does not occur for that path.
    unsigned long most = 0;
    for (const std::string& l : lines_of(testsupport::read_file(log))) {
        // The leading space keeps a family from matching the tail of a longer name. The number
        // begins after the space, the name and the equals sign: for fsync, 5 letters long, at + 7.
        // From there stoul reads digits and stops at whatever follows.
        const std::size_t at = l.find(" " + family + "=");
        if (l.rfind("counts ", 0) == 0 && at != std::string::npos)
            most = std::max(most, std::stoul(l.substr(at + family.size() + 2)));
    }
    fs::remove(log);
    return most;
}

// A program that ends with an internal error reports nothing about the
// file, whatever files it left.
TEST(ValidateReturn, AFailedRunOfTheProgramIsNotAVerdict) {
    ScratchDir dir;
    // Both files must exist before the table below is built, because its first row calls
    // last_call, which already runs the tool on clean.csv.
    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 5));
    dir.write("titled.csv", "RECID,INSTID,CAMPID,STAFFID\n" + sample_lines("contract-sample.csv", 1, 33));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // The number of the last fsync is measured and not written down, so the case still hits
        // the final one if the program comes to sync more or less often. The other rows fail the
        // first read of the path they name.
        std::vector<std::string> fault;
        std::vector<std::string> said;
    } cases[] = {
        // The last sync: the file is whole, but the program knows it may not be on disk.
        {"information file not synced",
         {"clean.csv"},
         {"FAULT_CALL=fsync", "FAULT_NTH=" + std::to_string(last_call(dir, {"clean.csv"}, "fsync", "93042.INF")),
          "FAULT_PATH=93042.INF"},
         {"clean.csv: NOT CHECKED, the 93042 run failed with exit status 255: Can't write: 93042.INF"}},
        {"data file unreadable",
         {"clean.csv"},
         {"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_PATH=clean.csv"},
         {"clean.csv: NOT CHECKED, cannot read it"}},
        {"column titles not counted",
         {"--max-errors", "2", "titled.csv"},
         {"FAULT_CALL=read", "FAULT_NTH=1", "FAULT_PATH=titles.data"},
         {"titled.csv: NOT CHECKED, the run that counts the errors of the column titles failed: the 93042 run "
          "failed with exit status 255: Can't read: "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = run_with_faults(dir, c.args, c.fault);
        // Status 3 and not 1: the data was neither passed nor failed. In the last case even a file
        // with known errors gets no verdict, since its limit of 2 cannot be applied without the
        // count for the titles.
        EXPECT_EQ(r.status, 3) << r.out << r.err;
        for (const std::string& text : c.said) EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("PASSED"), std::string::npos) << r.out;
    }
}

// A page that cannot be written whole leaves the old page as it was, and
// nothing beside it.
TEST(ValidateReturn, APageIsReplacedWholeOrNotAtAll) {
    ScratchDir dir;
    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 5));
    struct Case {
        const char* name;
        // The three rows break the three steps of replacing a file by a new one: writing the new
        // contents, syncing them, and renaming them over the old name. After a failure at any step
        // the old page must still be there.
        std::vector<std::string> fault;
    } cases[] = {
        {"disk full", {"FAULT_CALL=write", "FAULT_NTH=1", "FAULT_STICKY=1", "FAULT_PATH=page.html"}},
        {"not synced", {"FAULT_CALL=fsync", "FAULT_NTH=1", "FAULT_PATH=page.html"}},
        {"not renamed", {"FAULT_CALL=rename", "FAULT_NTH=1", "FAULT_PATH=page.html"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so the comparison below does not depend on what the case
        // before left.
        dir.write("page.html", "the last run's page");
        std::vector<std::string> env = c.fault;
        env.push_back("FAULT_SELF_ONLY=1");
        RunResult r = run_with_faults(dir, {"--html", "page.html", "clean.csv"}, env);
        // The data file itself passes, but a page that was asked for and could not be written
        // turns the status into 3.
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("clean.csv: --html: cannot write page.html: "), std::string::npos) << r.err;
        EXPECT_EQ(dir.read("page.html"), "the last run's page");
        // Listing the directory is what finds a temporary file left behind, whatever its name. The
        // names are sorted because directory_iterator promises no order.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"clean.csv", "page.html"}));
    }
}
#endif

// Every line of the program's own error file is one breach line, in order,
// in the form editors read, its column the field's first.
TEST(ValidateReturn, BreachLinesAreTheErrorFileLines) {
    ScratchDir dir;
    // One sample in each layout, because the column of a field is found in two ways below: by
    // counting commas or from the record definition.
    for (const char* name : {"contract-sample.csv", "staff-sample.asc"}) {
        SCOPED_TRACE(name);
        // The expected lines are not written out here but built from the program's own error file,
        // which --keep leaves under kept/ in a folder named after the data file.
        RunResult r = tool(dir, {"--keep", "kept", (kData / name).string()});
        EXPECT_EQ(r.status, 1) << r.err;
        const bool contract = std::string(name).rfind("contract", 0) == 0;
        const std::string code = contract ? "93042" : "93041";
        std::vector<std::string> err = lines_of(dir.read("kept/" + std::string(name) + "/" + code + ".err"));
        std::vector<std::string> data = lines_of(testsupport::read_file(kData / name));
        // The first line of the error file is a heading and is skipped below. With nothing after
        // it the loop would compare nothing and the test would pass without testing.
        ASSERT_GT(err.size(), 1u);
        // 00000006,"0710110001270",B1,004,STAFFID,031552,0099,"<0710110001270>","text"
        const std::regex comma_line(
            R"re(^(\d{8}),"[^"]*",(?:[^,]*,)?(\d{3}),(\w+),(\d{6}),(\d{4}),"<(.*)>","(.*)"$)re");
        std::vector<std::string> expected;
        for (std::size_t i = 1; i < err.size(); ++i) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(err[i], m, comma_line)) << err[i];
            const unsigned long line = std::stoul(m[1]);
            const unsigned field = static_cast<unsigned>(std::stoi(m[2]));
            const engine::RecordDef& def = contract ? contract::record() : staff::record();
            // Field numbers start at 1 and the fields array at 0, hence field - 1. The start is an
            // offset from 0 while editors count columns from 1, hence the 1 added. This is the
            // final answer for the fixed layout; the comma sample replaces it.
            std::size_t column = static_cast<std::size_t>(def.fields[field - 1].start) + 1;
            if (contract) {  // the comma sample: after the field's comma
                // Walks along the line until field - 1 commas have gone by and stops one past the
                // last. In "93042,0011,A,071", field 4 needs three commas, at columns 6, 11 and
                // 13, so column ends at 14; field 1 needs none and stays at 1. Commas inside
                // quotes would be counted too, so this holds for lines with no such value before
                // the field.
                const std::string& text = data.at(line - 1);
                column = 1;
                for (unsigned commas = 0; commas + 1 < field; ++column) commas += text[column - 1] == ',';
            }
            char head[96];
            // The fifth group decides the severity: below 10 is a warning, anything else an error.
            // The 0099 of the example gives "error", and the whole piece reads ":6:14: error:
            // STAFFID (04) rule 31552: " when the field starts at column 14.
            std::snprintf(head, sizeof head, ":%lu:%zu: %s: %s (%02u) rule %lu: ", line, column,
                          std::stoi(m[5]) < 10 ? "warning" : "error", m[3].str().c_str(), field, std::stoul(m[4]));
            expected.push_back((kData / name).string() + head + m[7].str() + " [" + m[6].str() + "]");
        }
        std::vector<std::string> shown = lines_of(r.out);
        // Makes sure of a verdict, all breach lines and at least one line more. The resize below
        // can then only cut; on a shorter output it would pad with empty strings and hide what is
        // really absent.
        ASSERT_GT(shown.size(), expected.size() + 1);
        shown.erase(shown.begin());  // the verdict
        shown.resize(expected.size());  // the summary after the lines
        // The list a code was missing from, said after the value.
        for (std::string& l : shown) l = std::regex_replace(l, std::regex(R"( \(not in the \w+ list of \w+\.csv, \d+ codes\)$)"), "");
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(dir.exists("kept/" + std::string(name) + "/" + code + ".INF"));
    }
}

// After the lines, the count of each rule, largest first, and the verdict
// again last; a file with no lines has the verdict alone.
TEST(ValidateReturn, TextSummaryAfterTheLines) {
    ScratchDir dir;
    const std::string records = sample_lines("contract-sample.csv", 1, 6);  // line 6 breaks 31552
    dir.write("data.csv", records + sample_lines("contract-sample.csv", 6, 6) + sample_lines("contract-sample.csv", 6, 6) +
                              sample_lines("contract-sample.csv", 12, 12));
    RunResult r = tool(dir, {"data.csv"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> l = lines_of(r.out);
    // The ten lines are the verdict, 4 breaches, 2 rule counts, 2 notes and the verdict again,
    // which fixes the indexes used below. An assertion, because l[9] would otherwise be out of
    // range.
    ASSERT_EQ(l.size(), 10u) << r.out;
    const std::string verdict = "data.csv: FAILED, 4 errors and 0 warnings in 9 records";
    EXPECT_EQ(l[0], verdict);
    EXPECT_EQ(l[1].substr(0, 27), "data.csv:6:14: error: STAFF");
    EXPECT_EQ(l[5], "data.csv: rule 31552, STAFFID (04): 3 errors");
    EXPECT_EQ(l[6], "data.csv: rule 31619, CCPROP1 (26): 1 error");
    EXPECT_EQ(l[7].rfind("data.csv: note: checked against the reference data in ", 0), 0u);
    EXPECT_EQ(l[9], verdict);

    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 5));
    // Compares the whole of standard output, so a file without findings gets neither the notes nor
    // a second verdict there.
    EXPECT_EQ(tool(dir, {"clean.csv"}).out, "clean.csv: PASSED, 0 errors and 0 warnings in 5 records\n");
}

TEST(ValidateReturn, JsonDocumentShape) {
    ScratchDir dir;
    Json doc = json_run(dir, {(kData / "contract-sample.csv").string()}, 1);
    EXPECT_EQ(doc["format"], "validate-return");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["passed"], false);
    EXPECT_EQ(doc["exit_code"], 1);
    ASSERT_EQ(doc["files"].size(), 1u);
    const Json& f = doc["files"][0];
    for (const char* key :
         {"file", "verdict", "summary", "program", "record_type", "layout", "validated", "message", "records",
          "total_records", "stopped_early", "errors", "warnings", "problems", "structure_errors", "breaches"})
        EXPECT_TRUE(f.contains(key)) << key;
    EXPECT_EQ(f["record_type"], "contract");
    ASSERT_EQ(f["breaches"].size(), 8u);
    // Whole objects are compared, so an added, dropped or retyped key fails here. The line, field
    // number and rule have to be JSON numbers and the value a string; the order of the keys does
    // not matter.
    EXPECT_EQ(f["breaches"][0],
              Json::parse(R"({"line": 6, "field": "STAFFID", "field_number": 4, "rule": 31552, "severity": "error",
                              "text": "Character 13 of this field must pass the checksum test given in the coding manual.",
                              "value": "0710110001270"})"));
    EXPECT_EQ(f["breaches"][7]["severity"], "warning");

    // A name in a one-byte character set reads as Latin-1, as in the report tool.
    dir.write("caf\xE9.csv", sample_lines("contract-sample.csv", 1, 2));
    // The byte 0xE9 followed by a dot is not valid UTF-8, and JSON text must be. Copied as it is,
    // it would make the parse in json_run throw, so the name has to be converted.
    Json latin = json_run(dir, {"caf\xE9.csv"}, 0);
    EXPECT_EQ(latin["files"][0]["file"], "caf\u00E9.csv");
}

// The document is written a file at a time; each way of ending a file
// entry must leave it whole.
TEST(ValidateReturn, JsonDocumentOfSeveralFiles) {
    ScratchDir dir;
    dir.write("clean.csv", sample_lines("contract-sample.csv", 1, 2));
    const std::string sample = (kData / "contract-sample.csv").string();
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "whole");
        // One file for each verdict: failed, passed and not checked. The last one sets the exit
        // status to 3, and the document's own exit_code must agree with it.
        std::vector<std::string> args = {sample, "clean.csv", "missing.csv"};
        if (quiet) args.insert(args.begin(), "--quiet");
        Json doc = json_run(dir, args, 3);
        EXPECT_EQ(doc["exit_code"], 3);
        EXPECT_EQ(doc["passed"], false);
        ASSERT_EQ(doc["files"].size(), 3u);
        std::vector<std::string> verdicts;
        for (const Json& f : doc["files"]) verdicts.push_back(f["verdict"]);
        EXPECT_EQ(verdicts, (std::vector<std::string>{"failed", "passed", "not checked"}));
        // Under --quiet the key is left out altogether instead of holding an empty list, so a
        // reader can tell "not listed" from "none found".
        EXPECT_EQ(doc["files"][0].contains("breaches"), !quiet);
        if (!quiet) {
            EXPECT_EQ(doc["files"][0]["breaches"].size(), 8u);
            EXPECT_TRUE(doc["files"][1]["breaches"].empty());
        }
    }
}

// Lines with a data structure error are reported once, for their shape;
// the rest of the file is still checked.
TEST(ValidateReturn, StructureErrorsAndTheRestOfTheFile) {
    ScratchDir dir;
    dir.write("data.csv", sample_lines("contract-sample.csv", 1, 3) + "\n" + sample_lines("contract-sample.csv", 4, 6) +
                              "93042,00\"11,A\n");
    Json doc = json_run(dir, {"data.csv"}, 1);
    const Json& f = doc["files"][0];
    ASSERT_EQ(f["structure_errors"].size(), 2u);
    EXPECT_EQ(f["structure_errors"][0]["line"], 4);
    EXPECT_EQ(f["structure_errors"][1]["line"], 8);
    EXPECT_EQ(breach_lines(f), std::vector<unsigned long>{7});
    // Two structure errors and one breach make three. The breaches that the malformed lines
    // themselves would cause are kept out of this sum and appear in hidden_breaches.
    EXPECT_EQ(f["errors"], 3);
    EXPECT_GT(f["hidden_breaches"], 0);
}

// A file large enough for its program to start beside the pre-check gives
// what the same records give when they must be mended first (here by a
// byte-order mark): the run stands, or is done again on a cleaned copy when
// a carriage return alone far in the file needs one.
TEST(ValidateReturn, ARunBesideThePreCheckGivesWhatARunAfterItGives) {
    ScratchDir dir;
    const std::string sample = sample_lines("contract-sample.csv", 1, 33);
    // Grows by whole copies of the sample until it holds at least 3 MiB (3,145,728 bytes), so it
    // ends with a complete record.
    std::string big;
    while (big.size() < (3u << 20)) big += sample;
    std::string cr_far_in = big;
    // Searches backwards from the middle for a newline and replaces that one. The file keeps its
    // size and its first half looks ordinary, so the mistake comes to light when much of the data
    // has already been read.
    cr_far_in[cr_far_in.rfind('\n', cr_far_in.size() / 2)] = '\r';
    const std::string staff = sample_lines("staff-sample.csv", 1, 1);
    // In the third case more contract records follow the staff record, so it stands inside the
    // file and not at its end.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"records alone", big},
                 {"carriage return alone far in", cr_far_in},
                 {"record of the other type far in", big + staff + sample}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("beside.csv", c.bytes);
        dir.write("after.csv", "\xEF\xBB\xBF" + c.bytes);
        // The entry is copied out of the document, which is a temporary; a reference to it would
        // dangle once the statement ends.
        Json beside = json_run(dir, {"beside.csv"}, 1)["files"][0];
        Json after = json_run(dir, {"after.csv"}, 1)["files"][0];
        Json& problems = after["problems"];
        // The byte-order mark is the one difference expected between the two runs. It must come
        // first in the list, and it is taken out so that the remaining problems can be compared as
        // they are.
        ASSERT_FALSE(problems.empty());
        EXPECT_NE(problems[0]["text"].get<std::string>().find("byte-order mark"), std::string::npos);
        problems.erase(problems.begin());
        // Neither object is const, so a key that is absent reads as null and two absent keys
        // compare equal. That allows for keys such as hidden_breaches that an entry need not have.
        for (const char* key : {"records", "total_records", "errors", "warnings", "hidden_breaches", "problems",
                                "structure_errors", "breaches"})
            EXPECT_EQ(beside[key], after[key]) << key;
    }
}

TEST(ValidateReturn, SeveralFilesSideBySideInTheGivenOrder) {
    ScratchDir dir;
    // Three jobs for six files of different size, so runs can finish in another order than they
    // were given. With --quiet each file has one line, which makes the order easy to read off.
    std::vector<std::string> args = {"--jobs", "3", "--quiet"};
    std::vector<std::string> expected;
    const char* order[] = {"staff-sample.asc", "contract-sample.csv", "clean.csv",
                           "staff-sample.csv", "contract-sample.asc", "empty.csv"};
    dir.write("clean.csv", sample_lines("staff-sample.csv", 1, 2));
    dir.write("empty.csv", "");
    for (const char* name : order) {
        // Names found in the data folder get their full path; the other two stay relative and are
        // found in the scratch directory, where the lines above wrote them. A file called
        // clean.csv or empty.csv in the data folder would be taken instead.
        const std::string path = fs::exists(kData / name) ? (kData / name).string() : std::string(name);
        args.push_back(path);
        expected.push_back(path);
    }
    RunResult r = tool(dir, args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> shown;
    // Keeps the part before the first colon and space, which is the file name of a verdict line.
    for (const std::string& l : lines_of(r.out)) shown.push_back(l.substr(0, l.find(": ")));
    EXPECT_EQ(shown, expected);
    EXPECT_NE(r.out.find("clean.csv: PASSED"), std::string::npos);
    dir.write("clean.csv", "");
    // The test's own input files are removed first, so that an empty directory proves that the
    // parallel runs left nothing.
    fs::remove(dir / "clean.csv");
    fs::remove(dir / "empty.csv");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ValidateReturn, MissingReferenceData) {
    ScratchDir dir;
    fs::create_directory(dir / "refs");
    // Two of the three code lists that a contract run needs; postcode.csv is the one the second
    // case expects to be named.
    for (const char* name : {"93042va.csv", "subjcode.csv"}) fs::copy_file(kData / name, dir / "refs" / name);
    const std::string sample = (kData / "contract-sample.csv").string();
    struct Case {
        std::vector<std::string> args;
        // The second message ends in a slash because the folder is to be shown as an absolute
        // path, although it was given as refs.
        const char* message;
    } cases[] = {
        {{"--refs", "no-such-folder", sample}, "reference folder no-such-folder not found"},
        {{"--refs", "refs", sample}, "contract-sample.csv: NOT CHECKED, reference file postcode.csv not found in /"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunResult r = tool(dir, c.args);
        EXPECT_EQ(r.status, 3);
        // The streams are joined because this test asks just for the message, not for where it is
        // printed.
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    }
}

TEST(ValidateReturn, BadCommandLines) {
    ScratchDir dir;
    // None of the x.csv files exists. Status 2 and not 3 therefore shows that the command line is
    // refused before any data file is looked for. The two rows with a/x.csv and b/x.csv are
    // refused because files of the same name would claim the same kept folder or page.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "x.csv"},
        {"--program", "payroll", "x.csv"},
        {"--layout", "tab", "x.csv"},
        {"--max-errors", "none", "x.csv"},
        {"--format", "xml", "x.csv"},
        {"--jobs", "0", "x.csv"},
        {},
        {"--keep", "k", "a/x.csv", "b/x.csv"},
        {"--html", "r.html", "a/x.csv", "b/x.csv"},
    };
    for (const auto& args : cases) {
        RunResult r = tool(dir, args);
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("validate-return: "), std::string::npos);
    }
    // A page that would be written over a data file.
    const std::string records = sample_lines("contract-sample.csv", 1, 2);
    dir.write("data.csv", records);
    dir.write("r-data.csv", records);
    // In the first row the page is the data file itself. In the second, the page name made from r
    // and data.csv is that of the other data file, r-data.csv. Both files are read again
    // afterwards to show that the refusal came before any writing.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--html", "data.csv", "data.csv"},
                                                 std::vector<std::string>{"--html", "r", "data.csv", "r-data.csv"}}) {
        RunResult r = tool(dir, args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("would replace the data file"), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.read("data.csv"), records);
    EXPECT_EQ(dir.read("r-data.csv"), records);

    // What a person reads for the number and choice options.
    const std::pair<std::vector<std::string>, const char*> worded[] = {
        {{"--jobs", "0", "x.csv"}, "--jobs: must be a whole number of 1 or more, not 0"},
        {{"--max-errors", "none", "x.csv"}, "--max-errors: must be a whole number (0 for no limit), not none"},
        {{"-", "-"}, "FILE: standard input (-) can be read only once; give - once"},
        {{"--format", "1", "x.csv"}, "--format: 1 not in {text,json,csv}"},
    };
    for (const auto& [args, message] : worded) {
        RunResult r = tool(dir, args);
        EXPECT_EQ(r.status, 2);
        // The first line of the error output must match in full, so a reworded message needs a
        // change here.
        EXPECT_EQ(lines_of(r.err)[0], std::string("validate-return: ") + message);
    }
    RunResult help = tool(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--max-errors"), std::string::npos);
}

// The reference data is named, and the example set said to be one, on
// every run; a value missing from a code list names the list.
TEST(ValidateReturn, ReferenceDataIsNamed) {
    ScratchDir dir;
    std::string records = sample_lines("contract-sample.csv", 1, 2);
    // Replaces the first match alone, so just the INSTID of the first record becomes a code that
    // the list does not have.
    records.replace(records.find("0011"), 4, "0157");
    dir.write("data.csv", records);
    RunResult r = tool(dir, {"data.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("[0157] (not in the INSTID list of 93042va.csv, 32 codes)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("data.csv: note: checked against the reference data in " + kData.string()), std::string::npos);
    EXPECT_NE(r.err.find("validate-return: note: reference data " + kData.string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("give --refs DIR"), std::string::npos);

    // Other lists are not the example set.
    fs::create_directory(dir / "refs");
    for (const char* name : {"93042va.csv", "subjcode.csv", "postcode.csv"}) fs::copy_file(kData / name, dir / "refs" / name);
    // The stream is a temporary and closes at the end of this statement, so the row is on file
    // before the tool runs. It makes 0157 a known code, and the same data that failed above now
    // passes.
    std::ofstream(dir / "refs" / "93042va.csv", std::ios::app) << "INSTID,0157,Another\n";
    Json doc = json_run(dir, {"--refs", "refs", "data.csv"}, 0);
    // The folder is reported as an absolute path, though it was given relative to the working
    // directory.
    EXPECT_EQ(doc["reference_data"]["folder"], (dir / "refs").string());
    EXPECT_EQ(doc["reference_data"]["example_set"], false);
    EXPECT_EQ(doc["reference_data"]["digest"].get<std::string>().size(), 12u);
    // With lists of the user's own there is nothing to say about an example set, so standard error
    // stays empty.
    EXPECT_EQ(tool(dir, {"--refs", "refs", "data.csv"}).err, "");
}

TEST(ValidateReturn, VersionNamesEachProgramsRules) {
    ScratchDir dir;
    RunResult r = tool(dir, {"--version"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> l = lines_of(r.out);
    // The nine lines are the tool, its two programs, the reference folder, the code lists and the
    // closing remark on the example set. The assertion protects the fixed indexes below.
    ASSERT_EQ(l.size(), 9u) << r.out;
    EXPECT_EQ(l[0].rfind("validate-return ", 0), 0u);
    // These texts must be changed together with the rules: a new rules version or date in either
    // program fails here until it is entered.
    EXPECT_NE(l[1].find("engine 2.27, rules version 1.3 written 2008-07-31 16:38:15"), std::string::npos) << l[1];
    EXPECT_NE(l[2].find("engine 2.27, rules version 1.4 written 2008-08-11 09:49:33"), std::string::npos) << l[2];
    // The shipped code lists, named as the example set they are.
    EXPECT_EQ(l[3].rfind("reference data: " + kData.string() + " (code lists dated ", 0), 0u) << l[3];
    EXPECT_NE(l[4].find("93042va.csv dated "), std::string::npos);
    EXPECT_NE(l[8].find("example code lists shipped with the programs"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ValidateReturn, OtherOutputs) {
    ScratchDir dir;
    const std::string sample = (kData / "contract-sample.csv").string();
    RunResult csv = tool(dir, {"--format", "csv", sample});
    EXPECT_EQ(csv.status, 1);
    std::vector<std::string> rows = lines_of(csv.out);
    // A heading, one verdict row and 8 breach rows. The rows end in CRLF, so each expected text
    // ends in a carriage return, which lines_of leaves in place.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0],
              "\"file\",\"line\",\"kind\",\"field\",\"field_number\",\"rule\",\"severity\",\"text\",\"value\"\r");
    EXPECT_EQ(rows[1],
              "\"" + sample +
                  "\",\"\",\"verdict\",\"\",\"\",\"\",\"FAILED\",\"7 errors and 1 warning in 33 records\",\"\"\r");
    // Starts the comparison at the line number to leave out the path in front. If no such column
    // exists, substr throws and the test fails.
    EXPECT_EQ(rows[2].substr(rows[2].find(",\"6\",")),
              ",\"6\",\"breach\",\"STAFFID\",\"4\",\"31552\",\"error\",\"Character 13 of this field must pass the "
              "checksum test given in the coding manual.\",\"0710110001270\"\r");

    RunResult html = tool(dir, {"--quiet", "--html", "page.html", sample});
    EXPECT_EQ(html.status, 1);
    // --quiet shortens the printed result to its verdict but not the page, which must still name
    // the rule.
    EXPECT_EQ(lines_of(html.out).size(), 1u);
    const std::string page = dir.read("page.html");
    EXPECT_NE(page.find("<html"), std::string::npos);
    EXPECT_NE(page.find("31552"), std::string::npos);

    // An output that cannot be written is a failure, but the file's verdict stands.
    dir.write("not-a-folder", "");
    for (const char* option : {"--html", "--keep"}) {
        SCOPED_TRACE(option);
        RunResult r = tool(dir, {option, "not-a-folder/out", sample});
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(lines_of(r.out).at(0), sample + ": FAILED, 7 errors and 1 warning in 33 records");
        EXPECT_EQ(lines_of(r.out).size(), 20u);  // verdict, 8 lines, 8 rules, 2 notes, verdict
        EXPECT_NE(r.err.find(sample + ": " + option + ": "), std::string::npos) << r.err;
    }
}

// A kept folder is made afresh for each run: nothing planted in it is
// followed and nothing of an earlier run stays, and a folder of anything
// else is not the run's to replace.
TEST(ValidateReturn, KeptFoldersAreMadeAfresh) {
    const std::string sample = (kData / "contract-sample.csv").string();
    struct Case {
        const char* name;
        std::function<void(const ScratchDir&)> make;
        int status;
        // Sorted by byte value, as std::sort leaves it, so 93042.INF comes before 93042.err.
        std::vector<std::string> kept;  // kept/ afterwards, one level down
        const char* refusal;
    } cases[] = {
        {"planted link in the folder",
         [](const ScratchDir& d) {
             fs::create_directories(d / "kept/contract-sample.csv");
             // The target is read from the folder that holds the link, so two steps up lead to
             // victim in the scratch directory. A tool that opened 93042.err for writing in the
             // old folder would overwrite that file.
             fs::create_symlink("../../victim", d / "kept/contract-sample.csv/93042.err");
         },
         1, {"contract-sample.csv", "contract-sample.csv/93042.INF", "contract-sample.csv/93042.err",
          "contract-sample.csv/validate-return.INF"},
         nullptr},
        {"file of an earlier run",
         [](const ScratchDir& d) {
             fs::create_directories(d / "kept/contract-sample.csv");
             // The name belongs to the other record type, so a contract run would not overwrite
             // it. It can be gone afterwards only if the folder was cleared or made anew.
             d.write("kept/contract-sample.csv/93041.INF", "stale");
         },
         1, {"contract-sample.csv", "contract-sample.csv/93042.INF", "contract-sample.csv/93042.err",
          "contract-sample.csv/validate-return.INF"},
         nullptr},
        {"link at the folder's name",
         [](const ScratchDir& d) {
             fs::create_directories(d / "kept");
             fs::create_directories(d / "elsewhere");
             // Seen from kept/, this leads to the folder elsewhere. The run must replace the link
             // itself and put nothing where it points, which the emptiness check below confirms.
             fs::create_symlink("../elsewhere", d / "kept/contract-sample.csv");
         },
         1, {"contract-sample.csv", "contract-sample.csv/93042.INF", "contract-sample.csv/93042.err",
          "contract-sample.csv/validate-return.INF"},
         nullptr},
        {"half-filled folder of a killed run",
         [](const ScratchDir& d) {
             // The expected list does not contain this name, so the run has to clear away such
             // leftovers as well as make its own folder.
             fs::create_directories(d / "kept/.contract-sample.csv.999999999.AbCdEf");
             d.write("kept/.contract-sample.csv.999999999.AbCdEf/93042.err", "half");
         },
         1, {"contract-sample.csv", "contract-sample.csv/93042.INF", "contract-sample.csv/93042.err",
          "contract-sample.csv/validate-return.INF"},
         nullptr},
        {"folder of other files",
         [](const ScratchDir& d) {
             fs::create_directories(d / "kept/contract-sample.csv");
             d.write("kept/contract-sample.csv/notes.txt", "mine");
         },
         3, {"contract-sample.csv", "contract-sample.csv/notes.txt"}, "holds notes.txt, which is not a kept file"},
        {"file at the folder's name",
         [](const ScratchDir& d) {
             fs::create_directories(d / "kept");
             d.write("kept/contract-sample.csv", "mine");
         },
         3, {"contract-sample.csv"}, "exists and is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, since every case sets up a different kept/ and the
        // results would otherwise mix.
        ScratchDir dir;
        dir.write("victim", "keep");
        c.make(dir);
        RunResult r = tool(dir, {"--keep", "kept", sample});
        EXPECT_EQ(r.status, c.status) << r.err;
        std::vector<std::string> kept;
        // By default the iterator lists a link to a folder but does not enter it, so a link that
        // was left in place shows up as one entry without contents.
        for (auto it = fs::recursive_directory_iterator(dir / "kept"); it != fs::recursive_directory_iterator(); ++it)
            kept.push_back(fs::relative(it->path(), dir / "kept").string());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(dir.read("victim"), "keep");
        if (dir.exists("elsewhere")) {
            EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
        }
        if (c.refusal) {
            EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
        } else {
            // symlink_status looks at the name itself. Plain status would follow a link and report
            // a folder even if the planted link were still there.
            EXPECT_EQ(fs::symlink_status(dir / "kept/contract-sample.csv").type(), fs::file_type::directory);
            EXPECT_NE(dir.read("kept/contract-sample.csv/93042.err").find("31552"), std::string::npos);
        }
    }
}

// A file that cannot be validated leaves no page or kept folder of an
// earlier run: both say that this run did not validate it, and why.
TEST(ValidateReturn, NoStaleVerdict) {
    ScratchDir dir;
    const std::string records = sample_lines("contract-sample.csv", 1, 5);
    dir.write("ret.csv", records);
    // Makes a passed page and a filled kept folder. The checks below confirm that they exist,
    // since their later absence would otherwise prove nothing.
    RunResult passed = tool(dir, {"--html", "ret.html", "--keep", "kept", "ret.csv"});
    ASSERT_EQ(passed.status, 0) << passed.err;
    EXPECT_NE(dir.read("ret.html").find("data-result=\"passed\""), std::string::npos);
    EXPECT_TRUE(dir.exists("kept/ret.csv/93042.INF"));

    std::string semicolons = records;
    for (char& c : semicolons) {
        if (c == ',') c = ';';
    }
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* why;
    } cases[] = {
        {"semicolons", semicolons, 1, "not validated, 1 file problem: the fields are separated by semicolons"},
        {"missing", "", 3, "not validated: no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a passing run, so there is always an old verdict that could
        // wrongly survive.
        dir.write("ret.csv", records);
        ASSERT_EQ(tool(dir, {"--html", "ret.html", "--keep", "kept", "ret.csv"}).status, 0);
        if (c.status == 3)
            fs::remove(dir / "ret.csv");
        else
            dir.write("ret.csv", c.bytes);
        RunResult r = tool(dir, {"--html", "ret.html", "--keep", "kept", "ret.csv"});
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string page = dir.read("ret.html");
        EXPECT_EQ(page.find("data-result=\"passed\""), std::string::npos);
        EXPECT_NE(page.find("data-reason=\"not_validated\"><strong>"), std::string::npos);
        EXPECT_NE(page.find(c.why), std::string::npos) << page.substr(page.find("id=\"verdict\""), 300);
        // The results of the earlier run must be gone, and a text file with the reason stands in
        // their place, so the kept folder is not simply left empty.
        EXPECT_FALSE(dir.exists("kept/ret.csv/93042.INF"));
        EXPECT_NE(dir.read("kept/ret.csv/not-validated.txt").find(c.why), std::string::npos);
    }
}

// The page's verdict and title name what the verdict line does: the user's
// file (not the cleaned copy the program read) and a failure that comes
// from a file problem or --strict.
TEST(ValidateReturn, ReportPageAgreesWithTheVerdict) {
    ScratchDir dir;
    dir.write("bom.csv", "\xEF\xBB\xBF" + sample_lines("contract-sample.csv", 1, 5));
    dir.write("warning.csv", sample_lines("contract-sample.csv", 33, 33));
    dir.write("header.csv", "RECID,INSTID,CAMPID,STAFFID\n" + sample_lines("contract-sample.csv", 1, 6));
    struct Case {
        std::vector<std::string> args;
        const char* result;
        // What decided the result, not all that was found. header.csv has both a file problem and
        // an error, and the error is named; bom.csv has the file problem alone. A warning is given
        // as the reason in both results, since --strict changes what it leads to and not what was
        // found.
        const char* reason;
        std::string message;
    } cases[] = {
        {{"bom.csv"}, "failed", "file_problems", "1 file problem, 0 errors and 0 warnings in 5 records"},
        {{"warning.csv"}, "passed", "warnings", "0 errors and 1 warning in 1 record"},
        {{"--strict", "warning.csv"}, "failed", "warnings", "0 errors and 1 warning in 1 record"},
        {{"header.csv"}, "failed", "errors", "1 file problem, 1 error and 0 warnings in 6 records"},
    };
    for (const Case& c : cases) {
        const std::string file = c.args.back();
        SCOPED_TRACE(file);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--html", "page.html"});
        RunResult r = tool(dir, args);
        // The rows end in 0 or 1 and the page is what matters here; 3 would mean that a file was
        // not checked or the page not written.
        ASSERT_NE(r.status, 3) << r.err;
        const std::string page = dir.read("page.html");
        EXPECT_NE(page.find("<h1>Validation report 93042: " + file + "</h1>"), std::string::npos);
        // The size is that of the user's file. For bom.csv it includes the 3 bytes of the mark, so
        // a size taken from the cleaned copy would not match.
        EXPECT_NE(
            page.find("Data file <code>" + file + "</code>, " + std::to_string(fs::file_size(dir / file)) + " bytes"),
            std::string::npos);
        EXPECT_NE(page.find(std::string("data-result=\"") + c.result + "\" data-reason=\"" + c.reason + "\">"),
                  std::string::npos);
        EXPECT_NE(page.find("</strong>: " + c.message + "</p>"), std::string::npos)
            << page.substr(page.find("id=\"verdict\""), 300);
    }
}

}  // namespace

namespace {

// What the terminal shows is what the run found: a list that stops says
// so, and names print as values do, with control characters escaped.
TEST(ValidateReturn, TheTerminalShowsTheWholeTruth) {
    ScratchDir dir;
    std::string many;
    // Each of these lines has two fields in place of a whole record and so is one structure error.
    // 1200 of them go past the 1000 that are listed, while the verdict must still count all, in
    // 1201 records with the whole one added below.
    for (int i = 0; i < 1200; ++i) many += "93042,0011\n";
    dir.write("many.csv", many + sample_lines("contract-sample.csv", 1, 1));
    // The name holds an escape sequence that clears a terminal and a newline that would split the
    // verdict line. Both are legal in a file name, so the tool must print them as \x1B and \x0A.
    dir.write("n\x1b[2Jx\ny.csv", sample_lines("contract-sample.csv", 1, 2));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string first_line;
        // Compared with whole lines of standard output, at any position; an empty string means
        // that there is nothing to look for.
        std::string note;     // a line of standard output
        std::string err;      // a line of standard error, if any
    } cases[] = {
        {"structure errors past the list's end",
         {"many.csv"},
         1,
         "many.csv: FAILED, 1200 errors and 0 warnings in 1201 records",
         "many.csv: note: only the first 1000 of 1200 data structure errors are listed",
         ""},
        {"control characters in a name",
         {"n\x1b[2Jx\ny.csv"},
         0,
         "n\\x1B[2Jx\\x0Ay.csv: PASSED, 0 errors and 0 warnings in 2 records",
         "",
         ""},
        {"control characters in a missing name",
         {"gone\r\x1b[31m.csv"},
         3,
         "gone\\x0D\\x1B[31m.csv: NOT CHECKED, no such file",
         "",
         ""},  // said once, on standard output
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = tool(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::vector<std::string> out = lines_of(r.out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], c.first_line);
        if (!c.note.empty()) {
            EXPECT_NE(std::find(out.begin(), out.end(), c.note), out.end()) << r.out.substr(r.out.size() - 400);
        }
        if (!c.err.empty()) {
            const std::vector<std::string> err = lines_of(r.err);
            EXPECT_NE(std::find(err.begin(), err.end(), c.err), err.end()) << r.err;
        }
        // Looks through both streams, because a raw control character in a message on standard
        // error would reach the terminal just the same.
        EXPECT_EQ((r.out + r.err).find('\x1b'), std::string::npos);
        EXPECT_EQ((r.out + r.err).find('\r'), std::string::npos);
    }
}

}  // namespace
