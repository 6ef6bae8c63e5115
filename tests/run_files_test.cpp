/*
 * Tests how a run opens, locks, checks and closes its files, in plain mode and in batch mode. The
 * fixture makes a scratch directory the current one, because the engine is given relative names,
 * and sends the console to files there that the tests read back. A typical test sets the settings,
 * calls open(), acts on the open files, and then compares console text and directory contents.
 * Failures arrive as engine::RunEnd, thrown through reporting_failures, which also writes the
 * message the tests look for. Several tests reuse the fixture in a loop, so closing one run's
 * files before opening the next matters.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "contract_record.hpp"
#include "driver/failures.hpp"
#include "driver/run_files.hpp"
#include "driver/settings.hpp"
#include "input/line_reader.hpp"
#include "output/report.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the file steps inside a scratch directory with the console captured.
class RunFiles : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    fs::path home;
    FILE* out = nullptr;
    FILE* err = nullptr;
    std::unique_ptr<engine::Run> run_;

    // Changes the process-wide current directory, so the old one is saved first. The console files
    // must be open before the run is built, since it is handed their pointers.
    void SetUp() override {
        home = fs::current_path();
        fs::current_path(dir.path());
        out = std::fopen(".out", "w");
        err = std::fopen(".err", "w");
        run_ = std::make_unique<engine::Run>(contract::record(), engine::Console{out, err});
        run().program_name = "93042";
        engine::apply_implications(contract::record(), settings());
        dir.write("d.csv", "line\n");
    }

    // The order matters: the run's files are closed while the run and console still exist, then
    // the run goes, then the console streams it was given. The old directory is restored last,
    // before the scratch directory member is destroyed.
    void TearDown() override {
        engine::close_run_files(run(), false);
        run_.reset();
        std::fclose(out);
        std::fclose(err);
        fs::current_path(home);
    }

    engine::Run& run() { return *run_; }
    engine::RunSettings& settings() { return run_->shared.settings; }
    engine::RunFiles& files() { return run_->files; }

    // Opens the run files; true when the run went on.
    bool open() {
        // Only RunEnd counts as a refusal. Any other exception escapes and fails the test.
        try {
            engine::reporting_failures(run(), [&] { engine::open_run_files(run()); });
            return true;
        } catch (const engine::RunEnd&) {
            return false;
        }
    }
    std::string console_out() {
        // The stream is buffered, so without the flush the file could lack the latest output.
        std::fflush(out);
        return dir.read(".out");
    }
    std::string console_err() {
        std::fflush(err);
        return dir.read(".err");
    }

    // Sets up what opening in batch mode needs besides the data file: a dump name and a long-text
    // file, which may be empty. BatchModeFailuresAndTheirMessages takes these away one at a time.
    void batch(unsigned number) {
        settings().batch_mode = true;
        settings().batch_number = number;
        settings().output_file = "dump.txt";
        dir.write("93042rl.csv", "");
    }
};

TEST_F(RunFiles, PlainModeOpensDataAndErrorFile) {
    settings().data_file = "d.csv";
    ASSERT_TRUE(open());
    EXPECT_EQ(console_out(), "Processing data file d.csv.\n");
    EXPECT_EQ(console_err(), "");
    EXPECT_NE(files().data, nullptr);
    EXPECT_NE(files().error_out, nullptr);
    EXPECT_TRUE(dir.exists("93042.err"));
    EXPECT_EQ(files().info.path(), "93042.INF");
}

TEST_F(RunFiles, VariantErrorFileIsTheOneCreated) {
    settings().data_file = "d.csv";
    settings().error_file = "93142.err";
    ASSERT_TRUE(open());
    EXPECT_TRUE(dir.exists("93142.err"));
    EXPECT_FALSE(dir.exists("93042.err"));
}

// Covers a missing file, a directory and an empty name. On Linux fopen can open a directory for
// reading, so a successful fopen alone does not prove the data readable.
TEST_F(RunFiles, UnreadableDataFileIsNamed) {
    fs::create_directory(dir / "folder.csv");
    for (const char* name : {"missing.csv", "folder.csv", ""}) {
        SCOPED_TRACE(name);
        std::fclose(err);
        // Reopening with "w" empties the captured text for the next name. The fixture and the run
        // must both get the new stream, as the old pointer is closed.
        err = run().con.err = std::fopen(".err", "w");
        settings().data_file = name;
        EXPECT_FALSE(open());
        EXPECT_TRUE(console_err().starts_with(std::string("Can't open: ") + name + "\n")) << console_err();
        // The data file is dealt with first, so a bad name leaves no error file behind.
        EXPECT_FALSE(dir.exists("93042.err"));
    }
}

TEST_F(RunFiles, ErrorFileThatCannotBeCreatedIsNamed) {
    settings().data_file = "d.csv";
    // A directory already has the name, which blocks creation whatever the user's permissions.
    fs::create_directory(dir / "93042.err");  // fails for root too
    EXPECT_FALSE(open());
    EXPECT_TRUE(console_err().starts_with("Can't open: 93042.err\n")) << console_err();
}

// The number is padded with zeros to eight digits, so 42 gives 00000042. Success is silent on both
// console streams.
TEST_F(RunFiles, BatchModeNamesFilesByBatchNumber) {
    batch(42);
    settings().data_file = "d.csv";
    ASSERT_TRUE(open());
    EXPECT_EQ(console_out(), "");
    EXPECT_EQ(console_err(), "");
    EXPECT_EQ(files().info.path(), "00000042.INF");
    // In batch mode errors go to the console's own stream, so closing the run's files must leave
    // that stream to the fixture.
    EXPECT_EQ(files().error_out, err);
    for (const char* name : {"dump.txt", "00000042.SUMMARY", "00000042.ERRORS", "00000042.WARNINGS"})
        EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_NE(files().long_texts, nullptr);
}

TEST_F(RunFiles, BatchModeFailuresAndTheirMessages) {
    // The first two cases have no message because those failures must not print "Can't open". The
    // lambdas reach the settings through the fixture, so they act on whichever run SetUp made
    // last.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"missing data file", [this] { settings().data_file = "none.csv"; }, ""},
        {"no dump name", [this] { settings().output_file = ""; }, ""},
        {"no long texts", [this] { fs::remove(dir / "93042rl.csv"); }, "Can't open: 93042rl.csv\n"},
        {"summary", [this] { fs::create_directory(dir / "00000007.SUMMARY"); }, "Can't open: 00000007.SUMMARY\n"},
        {"errors", [this] { fs::create_directory(dir / "00000007.ERRORS"); }, "Can't open: 00000007.ERRORS\n"},
        {"warnings", [this] { fs::create_directory(dir / "00000007.WARNINGS"); }, "Can't open: 00000007.WARNINGS\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves the scratch directory before it is deleted, and SetUp then enters the new one.
        // Without this, directories created by one case would break the next.
        TearDown();
        fs::remove_all(dir.path());
        fs::create_directory(dir.path());
        SetUp();
        batch(7);
        settings().data_file = "d.csv";
        // Runs after the normal batch setup so that it can undo one part of it.
        c.arrange();
        EXPECT_FALSE(open());
        // Named before anything is opened, so the failure can be recorded.
        EXPECT_EQ(files().info.path(), "00000007.INF");
        std::string text = console_err();
        EXPECT_TRUE(text.starts_with(c.message)) << text;
        // Does the real check for the cases without a message, since starts_with("") is true for
        // any text.
        EXPECT_EQ(text.find("Can't open"), c.message.empty() ? std::string::npos : 0);
    }
}

// The run has only been given the file's name here and has opened nothing, so it holds no lock.
TEST_F(RunFiles, InfoFileWithoutTheLockIsRemoved) {
    files().info.name("93042.INF");
    dir.write("93042.INF", "[Main]\n");
    engine::discard_stale_info_file(run());
    EXPECT_FALSE(dir.exists("93042.INF"));
    engine::discard_stale_info_file(run());  // missing is no error
    EXPECT_FALSE(dir.exists("93042.INF"));
}

// The run's lock stays on the stale file, which the run's first write
// replaces; a run that writes no key leaves no file at all.
TEST_F(RunFiles, StaleInfoFileIsReplacedUnderTheLock) {
    dir.write("93042.INF", "[Main]\nNumberOfErrors=99\n\n");
    settings().data_file = "d.csv";
    ASSERT_TRUE(open());
    // The rest of the test means nothing unless opening the files took the lock.
    ASSERT_TRUE(files().info.lock().held());
    engine::discard_stale_info_file(run());
    EXPECT_EQ(dir.read("93042.INF"), "[Main]\nNumberOfErrors=99\n\n");
    // A second lock object on the same path is turned away even within this process.
    engine::FileLock second;
    EXPECT_EQ(second.acquire("93042.INF"), engine::LockResult::busy);
    engine::close_run_files(run(), true);
    EXPECT_FALSE(dir.exists("93042.INF"));
}

TEST_F(RunFiles, DataFileChangedWhileReadEndsTheRun) {
    // The unchanged pass must come first: the captured error text is not cleared between passes,
    // so a message from the changed pass would still be found.
    for (bool change : {false, true}) {
        settings().data_file = "d.csv";
        ASSERT_TRUE(open());
        engine::LineReader reader(files().data);
        char line[64];
        engine::LineRead read;
        // Reads to the end before the check, as a real run would have done.
        while (reader.next(line, sizeof line - 1, read)) {
        }
        // Grows the file from 5 to 18 bytes while the run still has it open.
        if (change) dir.write("d.csv", "line\nand one more\n");
        bool ended = false;
        try {
            engine::reporting_failures(run(), [&] { engine::finish_reading_data(run(), reader.failed()); });
        } catch (const engine::RunEnd&) {
            ended = true;
        }
        EXPECT_EQ(ended, change);
        EXPECT_EQ(console_err().find("Data file changed while being read: d.csv\n") != std::string::npos, change);
        // Lets the next pass open the files again with the same run.
        engine::close_run_files(run(), false);
    }
}

// A data file cut under the run breaks the line at the cut: the run must
// say the file changed, not that the line is malformed.
TEST_F(RunFiles, DataFileCutMidRunIsAChangeNotAStructureError) {
    struct Case {
        bool batch;
        bool cut;
        int status;
        const char* told;
    } cases[] = {
        {false, false, 0, "Data Structure Error, please see error file."},
        {false, true, -1, "Data file changed while being read: d.csv\n"},
        {true, false, 0, "######## 0     ####"},
        {true, true, 4, "######## 4      ####"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.batch ? "batch" : "plain") + (c.cut ? ", cut" : ", whole"));
        // A fresh run for each case, on the same console streams. Their text piles up, so the
        // length noted in "seen" marks where this case's output starts.
        engine::close_run_files(run(), false);
        run_ = std::make_unique<engine::Run>(contract::record(), engine::Console{out, err});
        run().program_name = "93042";
        engine::apply_implications(contract::record(), settings());
        const size_t seen = console_err().size();
        dir.write("d.csv", "93042,0011,1\n93042,0011,2\n");
        settings().data_file = "d.csv";
        if (c.batch) batch(5);
        ASSERT_TRUE(open());
        // A line is 13 bytes, so 17 leaves the first line and "9304" of the second. The cut comes
        // after opening, so the run had already accepted the whole file.
        if (c.cut) fs::resize_file(dir / "d.csv", 17);
        // No case expects 1, so a structure_error that returned without ending the run would show
        // up as a wrong status.
        int status = 1;
        try {
            engine::reporting_failures(run(), [&] { engine::structure_error(run(), "Too few fields"); });
        } catch (const engine::RunEnd& end) {
            status = end.status;
        }
        EXPECT_EQ(status, c.status);
        const std::string told = console_err().substr(seen);
        EXPECT_NE(told.find(c.told), std::string::npos) << told;
    }
}

// A batch run that fails after its summary was written takes back the
// summary's word that there were no errors.
TEST_F(RunFiles, FailedRunTakesBackItsClaims) {
    // Both passes use batch number 3. Opening must empty the files of the pass before, or its text
    // would show up in the exact comparisons.
    for (bool failed : {false, true}) {
        batch(3);
        settings().data_file = "d.csv";
        ASSERT_TRUE(open());
        std::fputs("header\n", files().errors);
        engine::write_rule_summary(run());
        engine::close_run_files(run(), failed);
        // After a failure only the closing claims are missing. The header written to the errors
        // file earlier stays, so that file is not simply emptied.
        EXPECT_EQ(dir.read("00000003.SUMMARY"), failed ? "" : "No errors in data ");
        EXPECT_EQ(dir.read("00000003.ERRORS"), failed ? "header\n" : "header\nNo errors in data");
        EXPECT_EQ(dir.read("00000003.WARNINGS"), failed ? "" : "No Warnings in data");
    }
}

TEST_F(RunFiles, CloseOutputFlushesAndReportsAFailedWrite) {
    batch(1);
    settings().data_file = "d.csv";
    ASSERT_TRUE(open());
    std::fputs("summary line\n", files().summary);
    engine::close_output(run(), files().summary, "00000001.SUMMARY");
    // The handle is passed by reference and cleared, so closing the run's files in TearDown does
    // not close it again.
    EXPECT_EQ(files().summary, nullptr);
    EXPECT_EQ(dir.read("00000001.SUMMARY"), "summary line\n");
    EXPECT_EQ(console_err(), "");

    settings().output_file = "/dev/full";
    // Linux's /dev/full opens normally but refuses writes as if the disk were full. The short text
    // sits in the stream's buffer, so the error appears only when closing flushes it, and a check
    // of fputs alone would miss it.
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::fputs("lost\n", full);
    bool ended = false;
    try {
        engine::reporting_failures(run(), [&] { engine::close_output(run(), full, "/dev/full"); });
    } catch (const engine::RunEnd&) {
        ended = true;
    }
    EXPECT_TRUE(ended);
    // The handle is cleared even when the close fails, because a stream is gone after fclose
    // whatever it returns.
    EXPECT_EQ(full, nullptr);
    EXPECT_TRUE(console_err().starts_with("Can't write: /dev/full\n")) << console_err();
}

}  // namespace
