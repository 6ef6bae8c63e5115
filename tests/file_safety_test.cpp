// The information, control and output files of a real run under hostile
// conditions: links, modes, special files, a second run, closed or failing
// console streams, full devices and failed calls.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/file_lock.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::ScratchDir;

// A control file as a user left it, with a Transaction, a contact name and an e-mail address. The
// cases that make a rewrite fail compare the file with this text byte for byte, so a change here
// changes both the set-up and the expectation.
const char* const kUserControl =
    "[Control]\nTransaction=Amend\n\n[Contact]\nName=A. User\nEmail=a.user@example.org\n\n";

// Fills an empty scratch folder. fs::copy_file throws when its source is missing or its target
// exists, so call this once per folder and before anything that replaces one of the sample files.
void reference_files(const fs::path& d) {
    testsupport::lay_out_run_folder(d, "93042");
    for (const char* f : {"contract-sample.csv", "contract-sample.asc"})
        fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / f, d / f);
}

// Three records without a breach, institution 0011.
void clean_data(const fs::path& d) {
    // The fixed seed makes the three records the same on every run. ASSERT_EQ returns from this
    // helper only, so a caller carries on after a failure here, though the test is already marked
    // as failed.
    RunResult r = testsupport::run_program(d, DATAGEN_PROGRAM, {"datagen", "93042", "3", "clean.csv", "--seed", "4"});
    ASSERT_EQ(r.status, 0);
}

// Runs the contract program in d with the console streams given: "" keeps
// the captured ones, "closed" closes the descriptor, else a file to open.
RunResult run_with_console(const fs::path& d, const std::vector<std::string>& args, const std::string& out,
                           const std::string& err) {
    // The streams are rearranged in the child alone, so the test process keeps its own console and
    // working directory.
    pid_t pid = fork();
    if (pid == 0) {
        // Changing directory first makes relative stream names and the program's own files resolve
        // inside d. Status 127 differs from the statuses the tests expect (0, 5 and 255), so a
        // failed start is not taken for a result.
        if (chdir(d.c_str()) != 0) _exit(127);
        // The streams are opened before descriptors 1 and 2 are closed below. O_WRONLY without
        // O_CREAT means a named file must already exist, as the devices passed by the callers do.
        int fd_out = out == "closed" ? -1 : open(out.c_str(), O_WRONLY);
        int fd_err = err == "closed" ? -1 : open(err.c_str(), O_WRONLY);
        // The explicit closes matter for "closed": its descriptor is -1, so no dup2 follows and
        // the program starts with that stream really shut.
        close(1);
        close(2);
        if (fd_out >= 0) dup2(fd_out, 1);
        if (fd_err >= 0) dup2(fd_err, 2);
        // Once dup2 has copied them, the first descriptors are spare and are closed so that the
        // program does not inherit them. The test for more than 2 skips -1 and keeps a descriptor
        // that is itself a console stream.
        for (int fd : {fd_out, fd_err})
            if (fd > 2) close(fd);
        // execv needs an array that ends in a null pointer, and takes pointers to non-const char
        // although it leaves the strings alone. The first entry of args becomes argv[0], so
        // callers put "93042" there.
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv returns only when it fails. _exit then ends the child without flushing the stdio
        // buffers it copied from the test process, which would print pending test output twice.
        execv(CONTRACT_PROGRAM, argv.data());
        _exit(127);
    }
    // Blocks until the program ends, so a program that hangs also hangs the test.
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A program killed by a signal gives -1, which no exit status can equal because those lie
    // between 0 and 255. Only status is filled in; out and err of the result say nothing about the
    // run.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// One run of the contract program and what it must leave behind. The cases fill the members by
// position, so their order is part of the format, and a new member belongs at the end with a
// default.
struct SafetyCase {
    const char* name;
    // Runs after the reference files are laid out, so it can put obstacles in the way or derive
    // new data from the samples.
    std::function<void(const fs::path&)> prepare;
    std::vector<std::string> args;  // after the program name
    int status;
    // Looked for anywhere in the error stream. An empty string is found in any text, so "" means
    // that the case makes no demand here.
    std::string stderr_has;
    // Looks at the folder after the run. It may be left empty, in which case only the status and
    // the error text count.
    std::function<void(const fs::path&, const RunResult&)> check;
    // The default lets cases that need no failing call stop after check.
    std::vector<std::string> faults = {};  // FAULT_* settings for the preloaded library
};

// The case's name stands for it in test listings, instead of its bytes.
void PrintTo(const SafetyCase& c, std::ostream* os) {
    *os << c.name;
}

std::string read(const fs::path& p) {
    return testsupport::read_file(p);
}

// Gives the permission bits without the file type. A file that can't be examined gives 0, so a
// comparison with 0600 also fails when the file is gone. stat follows links, so for a link this is
// the target's mode.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The mode is set by chmod after writing because the mode of a newly created file is cut down by
// the umask, which would make the starting point depend on who runs the tests.
void user_control(const fs::path& d, unsigned mode = 0600) {
    testsupport::write_file(d / "0011_042.ctl", kUserControl);
    ::chmod((d / "0011_042.ctl").c_str(), mode);
}

// Builds the table for the parameterised test below. The cases that need a system call to fail are
// added only when the build defines the fault library, so the number of tests differs between
// builds.
std::vector<SafetyCase> cases() {
    std::vector<SafetyCase> c;
    // Links wait at the names formed by adding .new to the two files the run replaces. A program
    // that opened such a name and followed the link would overwrite "outside".
    c.push_back({"links_at_fixed_temporary_names_are_not_followed",
                 [](const fs::path& d) {
                     testsupport::write_file(d / "outside", "precious");
                     fs::create_symlink(d / "outside", d / "93042.INF.new");
                     fs::create_symlink(d / "outside", d / "0011_042.ctl.new");
                 },
                 {"contract-sample.csv", "-c", "-q"},
                 0,
                 "",
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_EQ(read(d / "outside"), "precious");
                     // Shows that the control file was really updated, so the untouched target is
                     // not just the result of a run that stopped early.
                     EXPECT_NE(read(d / "0011_042.ctl").find("AutoControl=True"), std::string::npos);
                 }});
    // 0600 is tighter than the mode a new file commonly gets, so a replacement file that did not
    // take over the old mode would open the user's contact details to others.
    c.push_back({"control_file_keeps_its_mode_and_the_users_keys",
                 [](const fs::path& d) { user_control(d); },
                 {"contract-sample.csv", "-c", "-q"},
                 0,
                 "",
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_EQ(mode_of(d / "0011_042.ctl"), 0600u);
                     std::string ctl = read(d / "0011_042.ctl");
                     EXPECT_NE(ctl.find("Transaction=Amend"), std::string::npos);
                     EXPECT_NE(ctl.find("Name=A. User"), std::string::npos);
                 }});
    // Opening a FIFO for reading normally waits until a writer turns up, and none does here. The
    // run has to refuse the file by its type instead of waiting.
    c.push_back({"control_file_is_a_fifo",
                 [](const fs::path& d) { ::mkfifo((d / "0011_042.ctl").c_str(), 0644); },
                 {"contract-sample.csv", "-c", "-q"},
                 255,
                 "Not a regular file: 0011_042.ctl\n",
                 [](const fs::path& d, const RunResult&) { EXPECT_FALSE(fs::is_regular_file(d / "0011_042.ctl")); }});
    // /dev/zero never reaches an end of file, so reading it whole would never finish. The check
    // looks at the link itself, which must not have been replaced by a new control file.
    c.push_back({"control_file_is_a_link_to_dev_zero",
                 [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "0011_042.ctl"); },
                 {"contract-sample.csv", "-c", "-q"},
                 255,
                 "Not a regular file: 0011_042.ctl\n",
                 [](const fs::path& d, const RunResult&) { EXPECT_TRUE(fs::is_symlink(d / "0011_042.ctl")); }});
    // The same endless input in place of the information file. The absence of 93042.err shows that
    // the refusal comes before the error file is created.
    c.push_back({"information_file_is_a_link_to_dev_zero",
                 [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "93042.INF"); },
                 {"contract-sample.csv", "-q"},
                 255,
                 "Not a regular file: 93042.INF\n",
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_TRUE(fs::is_symlink(d / "93042.INF"));
                     EXPECT_FALSE(fs::exists(d / "93042.err"));
                 }});
    // /dev/full opens normally and fails on writing, so the fault shows only when the error text
    // is written out. The console must then not send the user to an error file that holds nothing.
    c.push_back({"structure_error_into_a_full_error_file",
                 [](const fs::path& d) {
                     testsupport::write_file(d / "bad.csv", "93042,0011,\x01\n");
                     fs::create_symlink("/dev/full", d / "93042.err");
                 },
                 {"bad.csv", "-q"},
                 255,
                 "Can't write: 93042.err\n",
                 [](const fs::path&, const RunResult& r) {
                     EXPECT_EQ(r.err.find("please see error file"), std::string::npos);
                 }});
    // The dump can be opened but not written. A batch caller reads the result files, so none of
    // them may claim success: "No errors" must be missing from both reports, and the information
    // file carries InternalError in place of ExitCode.
    c.push_back({"batch_dump_on_a_full_device",
                 clean_data,
                 {"clean.csv", "-f7", "-o/dev/full"},
                 5,
                 "",
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_EQ(read(d / "00000007.SUMMARY").find("No errors"), std::string::npos);
                     EXPECT_EQ(read(d / "00000007.ERRORS").find("No errors"), std::string::npos);
                     EXPECT_NE(read(d / "00000007.INF").find("InternalError=IERR_FOUTPUT"), std::string::npos);
                     EXPECT_EQ(read(d / "00000007.INF").find("ExitCode"), std::string::npos);
                 }});
    c.push_back({"nul_in_a_fixed_length_line_is_one_structure_error",
                 [](const fs::path& d) {
                     // Takes the first 126 characters of the sample and puts a zero byte at index
                     // 50, inside the line. std::string keeps its length across that byte, so the
                     // whole line reaches the file.
                     std::string line = read(d / "contract-sample.asc").substr(0, 126);
                     line[50] = '\0';
                     testsupport::write_file(d / "nul.asc", line + "\n");
                 },
                 {"nul.asc", "-tf", "-y", "-q"},
                 0,
                 "Line 00000001: Data Structure Error",
                 [](const fs::path& d, const RunResult& r) {
                     // The first and the last place of the message are the same, so it occurs
                     // once; that it occurs at all is already settled by the expected error text.
                     EXPECT_EQ(r.err.find("Data Structure Error"), r.err.rfind("Data Structure Error"));
                     EXPECT_EQ(read(d / "93042.err").find("Only"), std::string::npos);
                 }});
#ifdef FAULTINJECT_LIBRARY
    // As a read-only directory does, but also for root: found before any
    // output of the last run is touched.
    c.push_back({"stale_information_file_that_cannot_be_replaced",
                 [](const fs::path& d) {
                     // Contents that this run would not produce itself, so any rewriting shows up
                     // in the comparison.
                     testsupport::write_file(d / "93042.INF", "[Main]\nNumberOfErrors=99\n\n");
                     testsupport::write_file(d / "93042.err", "the last run's errors\n");
                 },
                 {"contract-sample.csv", "-q"},
                 255,
                 "Can't write: 93042.INF\n",
                 [](const fs::path& d, const RunResult&) {
                     // Both files must still match byte for byte: the error file may not be
                     // emptied before it is known that the information file can be replaced.
                     EXPECT_EQ(read(d / "93042.INF"), "[Main]\nNumberOfErrors=99\n\n");
                     EXPECT_EQ(read(d / "93042.err"), "the last run's errors\n");
                 },
                 {"FAULT_CALL=open", "FAULT_PATH=.new", "FAULT_NTH=1", "FAULT_ERRNO=13"}});
    // In batch mode the failure must also reach the information file. Leaving ExitCode=1 there
    // would let a caller read the last run's result as this one's, so the old text has to give way
    // to InternalError.
    c.push_back({"stale_batch_information_file_that_cannot_be_replaced",
                 [](const fs::path& d) {
                     testsupport::write_file(d / "00000007.INF", "[Main]\nExitCode=1\n\n");
                     for (const char* f : {"dump.txt", "00000007.ERRORS", "00000007.SUMMARY"})
                         testsupport::write_file(d / f, "the last run's\n");
                 },
                 {"contract-sample.csv", "-f7", "-odump.txt"},
                 5,
                 "",
                 [](const fs::path& d, const RunResult&) {
                     // This run's failure, once the file can be written.
                     EXPECT_EQ(read(d / "00000007.INF"), "[Flags]\nInternalError=IERR_FOUTPUT\n\n");
                     // The dump and both reports are still the earlier run's, which shows that the
                     // run stopped before opening them.
                     for (const char* f : {"dump.txt", "00000007.ERRORS", "00000007.SUMMARY"})
                         EXPECT_EQ(read(d / f), "the last run's\n") << f;
                 },
                 {"FAULT_CALL=open", "FAULT_PATH=.new", "FAULT_NTH=1", "FAULT_ERRNO=13"}});
    // A read that fails half-way must not be taken for a short or empty file, because rewriting
    // from that would drop the user's keys. The file has to stay as it was.
    c.push_back({"read_error_on_the_control_file",
                 [](const fs::path& d) { user_control(d); },
                 {"contract-sample.csv", "-c", "-q"},
                 255,
                 "Can't read: 0011_042.ctl\n",
                 [](const fs::path& d, const RunResult&) { EXPECT_EQ(read(d / "0011_042.ctl"), kUserControl); },
                 {"FAULT_CALL=read", "FAULT_PATH=0011_042.ctl", "FAULT_NTH=1"}});
    // The user's only copy has to survive a rewrite that runs out of space, in its contents as
    // well as its mode. Writing straight into the old file would already have lost the contents
    // when the first write fails.
    c.push_back({"full_disk_while_the_control_file_is_rewritten",
                 [](const fs::path& d) { user_control(d); },
                 {"contract-sample.csv", "-c", "-q"},
                 255,
                 "Can't write: 0011_042.ctl\n",
                 [](const fs::path& d, const RunResult&) {
                     EXPECT_EQ(read(d / "0011_042.ctl"), kUserControl);
                     EXPECT_EQ(mode_of(d / "0011_042.ctl"), 0600u);
                 },
                 {"FAULT_CALL=write", "FAULT_PATH=0011_042.ctl", "FAULT_NTH=1", "FAULT_STICKY=1"}});
#endif
    return c;
}

// Needs no state of its own: it only ties the parameter type to the test, which makes its scratch
// folder itself.
class FileSafety : public ::testing::TestWithParam<SafetyCase> {};

// Plays one case in a fixed order: reference files, the case's own preparation, the run, then
// status, error text and files. Preparation has to come second because some cases read or build on
// the samples.
TEST_P(FileSafety, Behaves) {
    const SafetyCase& c = GetParam();
    ScratchDir dir;
    reference_files(dir.path());
    c.prepare(dir.path());
    // This is argv[0], not an option; the case's own arguments follow it.
    std::vector<std::string> args{"93042"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env;
#ifdef FAULTINJECT_LIBRARY
    // Cases without fault settings run without the library even in a build that has it.
    if (!c.faults.empty()) {
        env = c.faults;
        env.push_back(std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY);
        // A preloaded library comes ahead of the AddressSanitizer runtime, which by default
        // refuses to start unless it is loaded first. Leak detection is switched off as well. A
        // program built without the sanitizer ignores this variable.
        env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    }
#endif
    // The empty string before env is an argument of run_program in its own right; the extra
    // environment has to stay last.
    RunResult r = testsupport::run_program(dir.path(), CONTRACT_PROGRAM, args, "", env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.stderr_has), std::string::npos) << r.err;
    if (c.check) c.check(dir.path(), r);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which a new case must respect.
INSTANTIATE_TEST_SUITE_P(Runs, FileSafety, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SafetyCase>& info) { return std::string(info.param.name); });

#ifdef FAULTINJECT_LIBRARY
// The information file is written whole at the end of start-up and at the
// end; while lines are read, at most once a second, however many data
// structure errors change it.
TEST(Checkpoints, InformationFileIsWrittenAtStartUpAtTheEndAndOnceASecond) {
    // Three thousand lines that stop after the third field. Each one changes the error counts,
    // which would make thousands of rewrites if the file were written at every change.
    std::string short_lines;
    for (int k = 0; k < 3000; ++k) short_lines += "93042,0011,A\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool stale;  // an earlier run's information file is there
    } runs[] = {
        {"clean", {"clean.csv", "-q"}, false},
        {"clean over an earlier run's file", {"clean.csv", "-q"}, true},
        {"batch", {"clean.csv", "-f7", "-odump.txt"}, true},
        {"a data structure error on every line", {"short.csv", "-q", "-y"}, true},
    };
    for (const auto& run : runs) {
        ScratchDir dir;
        reference_files(dir.path());
        clean_data(dir.path());
        dir.write("short.csv", short_lines);
        // Puts the old file under the name this run will use: 00000007.INF for the batch row,
        // 93042.INF for the others. The last row also has three arguments, but its second is "-q".
        if (run.stale) dir.write(run.args.size() > 2 && run.args[1] == "-f7" ? "00000007.INF" : "93042.INF", "[Old]\n\n");
        std::vector<std::string> args{"93042"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        // The log lies beside the scratch folder, not in it, so it is not among the files of the
        // run. It therefore has to be removed by hand below.
        const fs::path log = dir.path().string() + ".log";
        // A steady clock is not moved by changes to the system time, which would distort the limit
        // worked out from it.
        const auto started = std::chrono::steady_clock::now();
        RunResult r = testsupport::run_program(
            dir.path(), CONTRACT_PROGRAM, args, "",
            {std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY, "FAULT_LOG=" + log.string(),
             "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        // Whole seconds, rounded down: a run of 0.4 seconds gives 0 and allows exactly two writes,
        // one of 2.7 seconds gives 2 and allows four.
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        const std::string counts = read(log);
        fs::remove(log);
        const size_t at = counts.find(" rename=");
        ASSERT_NE(at, std::string::npos) << run.name;
        // The text searched for is 8 characters long, so at + 8 is the first digit, and stoul
        // stops at the first character after the number.
        const unsigned long renames = std::stoul(counts.substr(at + 8));
        EXPECT_LE(r.status, 1) << run.name << r.err;
        // Renames stand for completed writes of the information file: at least the one at start-up
        // and the one at the end.
        EXPECT_GE(renames, 2u) << run.name;
        EXPECT_LE(renames, 2u + static_cast<unsigned long>(seconds)) << run.name;
    }
}
#endif

// An output that would be one of the run's inputs, or another of its
// outputs, is refused before any output is opened: the input is left as
// it was and no output is made.
TEST(OutputOverInput, IsRefusedBeforeAnythingIsWritten) {
    // In these rows data is the name the run reads and kept the file whose bytes must survive.
    // They differ where a reference file is at stake, as with "-o93042va.csv", where d.csv is the
    // data.
    const struct {
        const char* name;
        const char* data;  // the clean records are copied to this name
        std::vector<std::string> args;
        const char* kept;  // stays as it was
        int status;
        const char* said;
    } runs[] = {
        {"dump over the data", "d.csv", {"d.csv", "-f7", "-od.csv"}, "d.csv", 5, "Output file is also an input: d.csv"},
        {"dump through a link to the data", "d.csv", {"d.csv", "-f7", "-olink.txt"}, "d.csv", 5,
         "Output file is also an input: link.txt"},
        {"data named as the error file", "93042.err", {"93042.err", "-q"}, "93042.err", 255,
         "Output file is also an input: 93042.err"},
        {"data named as the information file", "93042.INF", {"93042.INF", "-q"}, "93042.INF", 255,
         "Output file is also an input: 93042.INF"},
        {"batch data named as the errors file", "00000007.ERRORS", {"00000007.ERRORS", "-f7", "-odump.txt"},
         "00000007.ERRORS", 5, "Output file is also an input: 00000007.ERRORS"},
        {"data named as the control file", "0011_042.ctl", {"0011_042.ctl", "-c", "-q"}, "0011_042.ctl", 255,
         "Output file is also an input: 0011_042.ctl"},
        {"dump over a reference file", "d.csv", {"d.csv", "-f7", "-o93042va.csv"}, "93042va.csv", 5,
         "Output file is also an input: 93042va.csv"},
        {"dump named as a reference file found in the reference folder", "d.csv",
         {"d.csv", "-f7", "-opostcode.csv", "-pref/"}, "ref/postcode.csv", 5,
         "Output file is also an input: postcode.csv"},
        {"dump named as the information file", "d.csv", {"d.csv", "-f7", "-o00000007.INF"}, "d.csv", 5,
         "Output file named twice: 00000007.INF"},
    };
    for (const auto& run : runs) {
        ScratchDir dir;
        reference_files(dir.path());
        clean_data(dir.path());
        fs::create_directory(dir / "ref");
        // postcode.csv moves to ref and is copied back except in the "-pref/" row. There the dump
        // name matches no file in the run folder, so a refusal shows that the input was compared
        // by where it was really found.
        fs::rename(dir / "postcode.csv", dir / "ref" / "postcode.csv");
        if (std::string(run.args.back()) != "-pref/") fs::copy_file(dir / "ref" / "postcode.csv", dir / "postcode.csv");
        // Copying clean.csv onto itself would throw, hence the guard.
        if (std::string(run.data) != "clean.csv") fs::copy_file(dir / "clean.csv", dir / run.data);
        // The target is relative to the link's own folder. In rows whose data has another name the
        // link points to nothing, which does no harm because only the link row uses it.
        fs::create_symlink("d.csv", dir / "link.txt");
        const std::string before = dir.read(run.kept);
        std::vector<std::string> args{"93042"};
        args.insert(args.end(), run.args.begin(), run.args.end());
        RunResult r = dir.run(CONTRACT_PROGRAM, args);
        EXPECT_EQ(r.status, run.status) << run.name << "\n" << r.err;
        EXPECT_NE(r.err.find(run.said), std::string::npos) << run.name << "\n" << r.err;
        EXPECT_EQ(dir.read(run.kept), before) << run.name;
        // None of these names is an input in the table, so their presence would mean that an
        // output was opened before the refusal.
        for (const char* made : {"00000007.SUMMARY", "dump.txt", "00000007.INF"})
            EXPECT_FALSE(dir.exists(made)) << run.name << ": " << made;
        // The control file is named by the data, so only the end finds it.
        if (run.args[1] == "-q") {
            // Checks the output that is not itself the data: with 93042.err as input that is
            // 93042.INF, otherwise 93042.err. The control file row has "-c" as its second argument
            // and so is left out.
            EXPECT_FALSE(dir.exists(std::string(run.data) == "93042.err" ? "93042.INF" : "93042.err")) << run.name;
        }
    }
}

// A second run in the directory, plain or batch, or a batch run of
// another number writing the same dump, fails at once and touches none of
// the first run's files.
TEST(SecondRun, FailsAtOnceTouchingNothing) {
    // The third row locks only the dump. Run number 8 has result files of its own, so the shared
    // dump is all that can stop it.
    const struct {
        std::vector<std::string> args;
        const char* info;  // the file the first run holds
        int status;
        const char* said;
    } runs[] = {
        {{"93042", "contract-sample.csv", "-c"},
         "93042.INF",
         255,
         "Information file in use by another run: 93042.INF\n"},
        {{"93042", "contract-sample.csv", "-f7", "-odump.txt"},
         "00000007.INF",
         5,
         "00000000 #############    ### ######## 5      ####   #\n"},
        {{"93042", "contract-sample.csv", "-f8", "-odump.txt"},
         "dump.txt",
         5,
         "Output file in use by another run: dump.txt\n"},
    };
    for (const auto& run : runs) {
        ScratchDir dir;
        reference_files(dir.path());
        dir.write(run.info, "[Main]\nNumberOfRecords=5\n\n");
        dir.write("93042.err", "the first run's errors\n");
        engine::FileLock first;
        // The test process plays the first run by holding the lock while the program runs. ASSERT
        // is needed because without the lock the program would simply go ahead and the checks
        // below would mean nothing.
        ASSERT_EQ(first.acquire((dir / run.info).string()), engine::LockResult::held);
        RunResult r = dir.run(CONTRACT_PROGRAM, run.args);
        EXPECT_EQ(r.status, run.status) << run.info;
        EXPECT_NE(r.err.find(run.said), std::string::npos) << r.err;
        EXPECT_EQ(dir.read(run.info), "[Main]\nNumberOfRecords=5\n\n");
        EXPECT_EQ(dir.read("93042.err"), "the first run's errors\n");
        // The file held by the first run was put there by the test, so it is skipped; in the third
        // row that is dump.txt. The others could only come from the second run.
        for (const char* made : {"dump.txt", "00000007.SUMMARY", "00000008.SUMMARY", "0011_042.ctl"})
            if (made != std::string(run.info)) {
                EXPECT_FALSE(dir.exists(made)) << made;
            }
    }
}

// With the console streams closed, or failing, no console text lands in
// an output file and a failed console write is no success.
TEST(ConsoleStreams, ClosedOnesTakeNoOutputAndFailingOnesFailTheRun) {
    ScratchDir normal, closed;
    // Both folders start alike and go through the same two runs in the same order, so a difference
    // between them can only come from the console streams.
    for (const ScratchDir* d : {&normal, &closed}) reference_files(d->path());
    const std::vector<std::string> plain{"93042", "contract-sample.csv"};
    const std::vector<std::string> batch{"93042", "contract-sample.csv", "-f7", "-odump.txt"};
    for (const auto& args : {plain, batch}) {
        RunResult a = run_with_console(normal.path(), args, "/dev/null", "/dev/null");
        // A newly opened file gets the lowest free descriptor. With 1 and 2 closed, an output file
        // could take one of these numbers and then receive the console text as well; comparing the
        // files with the normal run would reveal it.
        RunResult b = run_with_console(closed.path(), args, "closed", "closed");
        EXPECT_EQ(a.status, b.status);
        for (const char* f : {"93042.err", "dump.txt", "00000007.ERRORS", "00000007.SUMMARY"})
            EXPECT_EQ(normal.read(f), closed.read(f)) << f;
    }
    // Plain mode reports on standard output, so that is the stream made to fail; for batch mode
    // below it is the error stream. Both must give the failure status of their mode, 255 and 5.
    EXPECT_EQ(run_with_console(closed.path(), plain, "/dev/full", "/dev/null").status, 255);
    EXPECT_EQ(run_with_console(closed.path(), batch, "/dev/null", "/dev/full").status, 5);
}

}  // namespace
