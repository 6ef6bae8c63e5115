// End of run: console summary, information-file keys, control-file update
// and the advice that follows it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "contract_record.hpp"
#include "driver/finish_run.hpp"
#include "engine_fixture.hpp"
#include "files/info_file.hpp"
#include "test_support.hpp"

namespace {

using engine::InputFormat;
using testsupport::ScratchDir;

// A finished run of 1000 lines in the scratch directory, which is the
// current directory so the control file lands there.
class FinishRun : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    // A fresh run and no files left from an earlier case.
    void reset() {
        // Emptying the folder matters because an update keeps keys it finds in an existing control
        // file, so one case would otherwise leak into the next.
        for (const auto& entry : testsupport::fs::directory_iterator(dir.path())) testsupport::fs::remove(entry.path());
        // Replaces the whole run, settings included. Options such as with_control_file() must
        // therefore be set after a reset, not before.
        test_run = std::make_unique<enginetest::TestRun>(contract::record());
        engine::Run& r = run();
        r.files.info.name("93042.INF");
        r.shared.settings.data_file = "1234_042.csv";
        r.records = 1000;
        // Equal start and end times give an elapsed time of zero, the case where a rate can't be
        // had by dividing.
        r.start_time = 5000;
        r.end_time = 5000;
        r.totals.checksum = 3;
        r.totals.errors = 2;
        r.totals.warnings = 1;
        std::strcpy(r.institution, "1234");
    }
    // Calls the end of the run with typed arguments. The words are taken by value so that argv can
    // point into them until the call returns. The array has no closing null pointer, so the count
    // passed along is its only limit.
    void finish(std::vector<std::string> words = {"93042", "1234_042.csv"}) {
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        engine::finish_run(run(), argv.data(), int(argv.size()));
    }
    engine::Run& run() { return test_run->run(); }
    engine::RunSettings& settings() { return test_run->settings(); }
    std::string out_text() { return test_run->console_out(); }
    std::string err_text() { return test_run->console_err(); }
    // Reads the value back from the file on disk, so it checks what was written and not what the
    // run holds in memory. A key that isn't there gives an empty string, which the ExitCode check
    // relies on.
    std::string info(const char* section, const char* key) { return engine::info_get(section, key, "93042.INF"); }
    std::string control(const char* section, const char* key, const std::string& name = "1234_042.ctl") {
        return engine::info_get(section, key, name);
    }
    void with_control_file() { settings().update_control_file = true; }

    ScratchDir dir;
    // Must stay after dir, whose path it needs, and before test_run: members are built in this
    // order and destroyed in reverse, so the run is gone before the directory guard and the
    // folder.
    testsupport::InDirectory in_dir{dir.path()};
    std::unique_ptr<enginetest::TestRun> test_run;
};

// Fits the values set by reset() and comma format only. A test that changes the record count, the
// checksum or the format has to spell out its own text.
const std::string kUpdateEcho =
    "\nUpdating Control File 1234_042.ctl...\n"
    "    Format=csv\n"
    "    NumberOfRecords=1000\n"
    "    Checksum=3\n";

TEST_F(FinishRun, SummaryAndRates) {
    // With no time elapsed the rate is the record count itself, 1000; with 3 seconds it is 1000 /
    // 3 cut down to 333.
    struct Case {
        long seconds;
        const char* rate;
    } cases[] = {{0, "1000"}, {3, "333"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Console text builds up over the finish() calls of one run, so only the part added by
        // this pass is compared.
        std::size_t before = out_text().size();
        run().end_time = run().start_time + c.seconds;
        finish();
        EXPECT_EQ(out_text().substr(before), "\n\nComplete. 1000 lines from 1234_042.csv were processed \n" +
                                                 std::to_string(c.seconds) + " seconds elapsed. " + c.rate +
                                                 " records/second.\n2 Errors in 93042.err\n1 Warnings in 93042.err\n");
        EXPECT_EQ(info("Time", "SecondsElapsed"), std::to_string(c.seconds));
        // Despite its name, this key holds the same figure as the console's records/second: 333
        // for 1000 records in 3 seconds.
        EXPECT_EQ(info("Time", "SecondsPerRecord"), c.rate);
    }
    EXPECT_EQ(info("Main", "NumberOfRecords"), "1000");
    EXPECT_EQ(info("Main", "NumberOfErrors"), "2");
    EXPECT_EQ(info("Main", "NumberOfWarnings"), "1");
    EXPECT_EQ(info("Main", "Checksum"), "3");
    // The exit code belongs to batch mode, so a plain run must leave the key out.
    EXPECT_EQ(info("Main", "ExitCode"), "");
    EXPECT_FALSE(dir.exists("1234_042.ctl"));
}

TEST_F(FinishRun, CountsPastThirtyTwoBitsAreWhole) {
    // 2^32 times 32 is 137438953472. Cut to 32 bits it would read 0, and the warnings, 2^32 + 1,
    // would read 1. The uint64_t{1} matters because shifting a 32-bit value by 32 is undefined.
    run().totals.errors = (uint64_t{1} << 32) * 32;  // 134,217,728 lines of 32 errors
    run().totals.warnings = (uint64_t{1} << 32) + 1;
    finish();
    EXPECT_NE(out_text().find("137438953472 Errors in 93042.err\n4294967297 Warnings in 93042.err\n"),
              std::string::npos);
    EXPECT_EQ(info("Main", "NumberOfErrors"), "137438953472");
    EXPECT_EQ(info("Main", "NumberOfWarnings"), "4294967297");
}

TEST_F(FinishRun, ArgumentsAreRecordedAsTyped) {
    finish({"prog", "data.csv", "-q"});
    EXPECT_EQ(info("Args", "Arg000"), "prog");
    EXPECT_EQ(info("Args", "Arg001"), "data.csv");
    EXPECT_EQ(info("Args", "Arg002"), "-q");
    // The count includes the program name, so it is one more than the highest argument number.
    EXPECT_EQ(info("Args", "nArgs"), "3");
}

TEST_F(FinishRun, HighChecksumsPrintSignExtended) {
    // 200 taken as a signed 8-bit value is -56, and widened to 32 bits and printed unsigned that
    // is 4294967296 - 56 = 4294967240. A checksum of 3 stays 3, so only values from 128 upwards
    // show this.
    run().totals.checksum = 200;
    finish();
    EXPECT_EQ(info("Main", "Checksum"), "4294967240");
}

TEST_F(FinishRun, BatchModeRecordsTheExitCodeOnly) {
    struct Case {
        uint32_t errors;
        // The recorded value is 1 for a run without errors and 0 for one with errors. The 5
        // warnings set in both passes do not count against it.
        const char* exit_code;
    } cases[] = {{0, "1"}, {1, "0"}};
    for (const Case& c : cases) {
        settings().batch_mode = true;
        // Asks for a control file on purpose: batch mode has to override the setting, as the
        // missing file below shows.
        settings().update_control_file = true;
        run().totals.errors = c.errors;
        run().totals.warnings = 5;
        finish();
        EXPECT_EQ(info("Main", "ExitCode"), c.exit_code);
        EXPECT_EQ(info("Main", "NumberOfWarnings"), "5");
    }
    EXPECT_EQ(out_text(), "");
    EXPECT_FALSE(dir.exists("1234_042.ctl"));
}

TEST_F(FinishRun, CreatesTheControlFile) {
    with_control_file();
    settings().input_format = InputFormat::fixed;
    // The name fits fixed format and institution 1234, so no advice about the data file's name
    // joins the contact advice.
    settings().data_file = "1234_042.asc";
    finish();
    EXPECT_EQ(control("Institution", "TELOID"), "1234");
    EXPECT_EQ(control("Data", "RecordType"), "93042");
    EXPECT_EQ(control("Data", "Format"), "asc");
    EXPECT_EQ(control("Control", "NumberOfRecords"), "1000");
    EXPECT_EQ(control("Control", "Checksum"), "3");
    EXPECT_EQ(control("Control", "AutoControl"), "True");
    // With no earlier control file there is no Transaction to keep, so the update supplies Create.
    // The contact keys are written empty for the user to fill in.
    EXPECT_EQ(control("Control", "Transaction"), "Create");
    std::string text = out_text();
    EXPECT_NE(text.find("\nUpdating Control File 1234_042.ctl...\n    Format=asc\n    NumberOfRecords=1000\n"
                        "    Checksum=3\n    Transaction=Create\n    Name=\n    Email=\n    Telephone=\n    Fax=\n"
                        "\nNote - the following action(s) need to be taken.\n"
                        "    Edit the control file to include a Contact Name.\n"
                        "    Edit the control file to include a Contact Telephone #.\n"
                        "    Edit the control file to include either a Contact Email or Fax #.\n"),
              std::string::npos)
        << text;
    const std::string last = "either a Contact Email or Fax #.\n";  // no name advice follows
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST_F(FinishRun, UpdateKeepsWhatIsAlreadyThere) {
    with_control_file();
    // Mixes keys the user owns with one the run owns: Transaction and the contact details must
    // stay, while the old record count of 7 must become 1000. Fax is present but empty.
    dir.write("1234_042.ctl",
              "[Submission]\nReference=ABC 1\n\n[Control]\nTransaction=Amend\nNumberOfRecords=7\n\n"
              "[Contact]\nName=Jo Bloggs\nTelephone=0123\nEmail=jo@example.org\nFax=\n");
    finish();
    EXPECT_EQ(control("Submission", "Reference"), "ABC 1");
    EXPECT_EQ(control("Control", "Transaction"), "Amend");
    EXPECT_EQ(control("Control", "NumberOfRecords"), "1000");
    EXPECT_EQ(control("Contact", "Name"), "Jo Bloggs");
    EXPECT_EQ(control("Contact", "Email"), "jo@example.org");
    std::string text = out_text();
    // An empty Fax counts as missing, so it is written and echoed again. The kept values are not
    // echoed, which is why Transaction= must not appear.
    EXPECT_NE(text.find(kUpdateEcho + "    Fax=\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Transaction="), std::string::npos);
    // The e-mail address is enough: the note stands alone.
    const std::string note = "\nNote - the following action(s) need to be taken.\n";
    // The heading is printed because a contact key had to be written, even though no advice line
    // follows it.
    EXPECT_EQ(text.substr(text.size() - note.size()), note);
}

TEST_F(FinishRun, ContactAdvice) {
    const std::string note = "\nNote - the following action(s) need to be taken.\n";
    const std::string name = "    Edit the control file to include a Contact Name.\n";
    const std::string phone = "    Edit the control file to include a Contact Telephone #.\n";
    const std::string either = "    Edit the control file to include either a Contact Email or Fax #.\n";
    struct Case {
        const char* contact;  // the existing [Contact] keys
        std::string echo;     // contact lines written by the update
        // The heading appears whenever the update had to write a contact key. The e-mail or fax
        // line follows only if both are missing, so a fax number alone gives the heading with
        // nothing below it, and four filled keys give no note at all.
        std::string advice;
    } cases[] = {
        {"Name=A\nTelephone=1\n", "    Email=\n    Fax=\n", note + either},
        {"Name=A\nTelephone=1\nFax=2\n", "    Email=\n", note},
        {"Name=A\nTelephone=1\nEmail=e\nFax=2\n", "", ""},
        {"Email=e\n", "    Name=\n    Telephone=\n    Fax=\n", note + name + phone},
        {"", "    Name=\n    Email=\n    Telephone=\n    Fax=\n", note + name + phone + either},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contact);
        reset();
        with_control_file();
        // The existing Transaction=Amend keeps a Transaction line out of the echo; otherwise
        // kUpdateEcho would not be followed directly by the contact lines.
        dir.write("1234_042.ctl", std::string("[Control]\nTransaction=Amend\n\n[Contact]\n") + c.contact);
        std::size_t before = out_text().size();
        finish();
        std::string text = out_text().substr(before);
        std::size_t update = text.find("\nUpdating");
        ASSERT_NE(update, std::string::npos);
        // Compares everything from the update to the end of the text, so an extra line fails the
        // test as surely as a missing one.
        EXPECT_EQ(text.substr(update), kUpdateEcho + c.echo + c.advice);
    }
}

TEST_F(FinishRun, FormatTextAndExpectedDataFileName) {
    const std::string wrong = "    The Data File should be called ";
    struct Case {
        InputFormat input_format;
        const char* data_file;
        const char* format;
        // The rows show that folders are ignored with either kind of slash, that the letter case
        // of the name does not matter, and that the extension does: .asc is wrong for comma format
        // but accepted for tab, although the format is then recorded as tsv.
        std::string last_line;  // empty: the name is as expected
    } cases[] = {
        {InputFormat::comma, "1234_042.csv", "csv", ""},
        {InputFormat::comma, "in/sub\\1234_042.CSV", "csv", ""},
        {InputFormat::comma, "1234_042.asc", "csv", wrong + "1234_042.csv.\n"},
        {InputFormat::tab, "1234_042.asc", "tsv", ""},
        {InputFormat::fixed, "returns/contract.asc", "asc", wrong + "1234_042.asc.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data_file);
        reset();
        with_control_file();
        // All four contact keys are filled, so a note can only come from the data file's name.
        dir.write("1234_042.ctl", "[Contact]\nName=A\nTelephone=1\nEmail=e\nFax=2\n");
        settings().input_format = c.input_format;
        settings().data_file = c.data_file;
        std::size_t before = out_text().size();
        finish();
        std::string text = out_text().substr(before);
        EXPECT_EQ(control("Data", "Format"), c.format);
        EXPECT_NE(text.find(std::string("    Format=") + c.format + "\n"), std::string::npos);
        if (c.last_line.empty()) {
            EXPECT_EQ(text.find("Note -"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.substr(text.size() - c.last_line.size()), c.last_line) << text;
            // The name advice follows the heading directly, so no contact advice was printed
            // between them.
            EXPECT_NE(text.find("\nNote - the following action(s) need to be taken.\n" + c.last_line),
                      std::string::npos);
        }
    }
}

TEST_F(FinishRun, UnsafeInstitutionLeavesControlFilesAlone) {
    // The identifier becomes part of the control file's name, so a slash or dots in it could lead
    // to another folder. The space and the single dot show that more than path separators is
    // refused.
    for (const char* id : {"../x", "a/b", "12 4", "1.2"}) {
        SCOPED_TRACE(id);
        reset();
        with_control_file();
        std::strcpy(run().institution, id);
        std::size_t out_before = out_text().size(), err_before = err_text().size();
        finish();
        EXPECT_EQ(err_text().substr(err_before),
                  std::string("Control file not updated: institution identifier \"") + id + "\" is not valid.\n");
        std::string text = out_text().substr(out_before);
        EXPECT_EQ(text.find("Updating"), std::string::npos);
        EXPECT_EQ(text.find("Note -"), std::string::npos);
        EXPECT_EQ(info("Main", "NumberOfRecords"), "1000");  // the statistics are still kept
    }
    // "../x" would have put its file in the parent folder, which reset() does not empty, so one
    // look after the loop is enough.
    EXPECT_FALSE(testsupport::fs::exists(dir.path().parent_path() / "x_042.ctl"));
    // reset() clears the folder at the start of a pass, so this sees only the files of the last
    // identifier.
    for (const auto& entry : testsupport::fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".ctl") << entry.path();
}

TEST_F(FinishRun, EmptyInstitutionStillNamesTheControlFile) {
    with_control_file();
    // An empty identifier is treated differently from an invalid one: the update goes ahead and
    // the name starts at the underscore.
    run().institution[0] = '\0';
    run().records = 0;
    finish();
    EXPECT_TRUE(dir.exists("_042.ctl"));
    // A count of zero has to be written as "0", which differs from the empty string a missing key
    // would give.
    EXPECT_EQ(control("Control", "NumberOfRecords", "_042.ctl"), "0");
    // The expected name is built from the same empty identifier, so 1234_042.csv no longer matches
    // and the advice appears.
    EXPECT_NE(out_text().find("    The Data File should be called _042.csv.\n"), std::string::npos);
}

}  // namespace
