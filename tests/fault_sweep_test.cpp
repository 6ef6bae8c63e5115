// Fault sweep: each run of a real program fails one chosen call (the Nth
// write, fsync, rename, read, open, close, unlink or allocation, or every
// write from the Nth on), for every N the fault-free run reaches. After each
// run the control file is the user's original or one of the versions the
// fault-free run renamed into place, the information file is whole, nothing
// is left behind, and the exit code is honest: a run that exits as the
// fault-free run did left exactly its outputs, and one that fails says so
// and leaves no file claiming success.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fault_sweep.hpp"
#include "test_support.hpp"

#ifdef FAULTINJECT_LIBRARY

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::ScratchDir;

// Each record is two adjacent literals that the compiler joins. Only the second ends in a newline,
// so the text is three lines.
const char* const kContractClean =
    "93042,0011,A,3500826806431,C1,1,1,3,100.0,X,08,2,01,100.0,01,XXX,0043024,X,XX,XX,XXXX,19980301,99991231,"
    "2A,11,100.0,XX,XX,XXXXX,XX,XX,XXXXX\n"
    "93042,0011,A,1100450034965,C2,1,1,3,100.0,X,08,2,01,100.0,01,XXX,0043024,X,XX,XX,XXXX,19980301,99991231,"
    "2A,11,100.0,XX,XX,XXXXX,XX,XX,XXXXX\n"
    "93042,0011,A,8200287623785,C3,1,1,3,100.0,X,08,2,01,100.0,01,XXX,0043024,X,XX,XX,XXXX,19980301,99991231,"
    "2A,11,100.0,XX,XX,XXXXX,XX,XX,XXXXX\n";
const char* const kStaffClean =
    "93041,0011,3500826806431,19600313,1,0372,11,S,X,1,20020103,02,XXXX,97,XXXX,XXXX,00,X,99991231,XX,3,XXX,9999999\n"
    "93041,0011,1100450034965,19600313,1,0372,11,S,X,1,20020103,02,XXXX,97,XXXX,XXXX,00,X,99991231,XX,3,XXX,9999999\n";

// A control file the user has filled in, readable by its owner only.
const char* const kUserControl =
    "[Control]\nTransaction=Amend\nNumberOfRecords=1\n\n[Contact]\nName=A. User\nEmail=a.user@example.org\n"
    "Telephone=0123\n\n[Notes]\nKept=yes\n\n";

// One way of running a program. The code picks the file names and the program's first argument,
// and batch decides the other arguments, the output names and which exit codes count as success.
struct Scenario {
    const char* name;
    const char* program;
    const char* code;  // 93042 or 93041
    const char* data;  // inline records, or nullptr for the shipped sample
    bool batch;
    bool full_sweep_sanitized;  // swept under the sanitizers too (they are slow)
};

const Scenario kScenarios[] = {
    {"contract_plain_clean", CONTRACT_PROGRAM, "93042", kContractClean, false, true},
    {"contract_plain_sample", CONTRACT_PROGRAM, "93042", nullptr, false, false},
    {"contract_batch_clean", CONTRACT_PROGRAM, "93042", kContractClean, true, true},
    {"contract_batch_sample", CONTRACT_PROGRAM, "93042", nullptr, true, false},
#ifdef STAFF_PROGRAM
    {"staff_plain_clean", STAFF_PROGRAM, "93041", kStaffClean, false, false},
    {"staff_batch_clean", STAFF_PROGRAM, "93041", kStaffClean, true, false},
#endif
};

using faultsweep::count_of;
using faultsweep::Figures;
using faultsweep::kFamilies;
// Runs may overlap because run_once gives each its own scratch folder and log.
constexpr int kWorkers = 6;

// Inline records for code "93042" go to "0011_042.csv", as code + 3 leaves "42". Without inline
// records the last digit chooses between "contract-sample.csv" and "staff-sample.csv", which
// prepare copies under the same name.
std::string data_name(const Scenario& s) {
    if (s.data) return std::string("0011_0") + (s.code + 3) + ".csv";
    return std::string(s.code[4] == '2' ? "contract" : "staff") + "-sample.csv";
}

// Built from the code alone, so a sample run still has "0011_042.ctl" beside
// "contract-sample.csv".
std::string control_name(const Scenario& s) {
    return std::string("0011_0") + (s.code + 3) + ".ctl";
}

// Sets up the same starting folder for the fault-free run and for each faulty one, since judge
// compares their files byte for byte.
void prepare(const Scenario& s, const fs::path& d) {
    testsupport::lay_out_run_folder(d, s.code);
    if (s.data)
        testsupport::write_file(d / data_name(s), s.data);
    else
        fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / data_name(s), d / data_name(s));
    testsupport::write_file(d / control_name(s), kUserControl);
    // judge demands mode 0600 afterwards. A file put in place by rename brings its own mode, so a
    // program that does not carry the old one over is caught.
    fs::permissions(d / control_name(s), fs::perms::owner_read | fs::perms::owner_write);
    // A stale information file from an earlier run.
    testsupport::write_file(d / (s.batch ? "00000007.INF" : std::string(s.code) + ".INF"),
                            "[Main]\nNumberOfErrors=99\n\n");
}

// The 7 in -f7 goes with the 00000007 names that prepare and judge use, so change them together.
std::vector<std::string> arguments(const Scenario& s) {
    if (s.batch) return {s.code, data_name(s), "-f7", "-odump.txt"};
    return {s.code, data_name(s), "-c", "-x"};
}

// Lines that carry the clock differ between any two runs.
std::string scrub(const std::string& text) {
    // Copies line by line with the newlines kept, so "a\nSeconds=3\nb" becomes "a\nb". The same
    // scrubbing must be applied to both sides of a comparison.
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline is kept as it is, so a cut-off end still shows up as a
        // difference.
        size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, next - pos);
        if (line.find("Seconds") == std::string::npos && line.find("seconds elapsed") == std::string::npos) out += line;
        pos = next;
    }
    return out;
}

// Every line a section heading or a key, every section ended by a blank line.
bool complete_info(const std::string& text) {
    // A heading opens a section and a blank line closes it. "[Main]\nk=1\n\n" passes, while
    // "[Main]\nk=1\n" fails at the end because the section is still open.
    bool in_section = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // Text after the last newline means the file was cut in the middle of a line.
        if (end == std::string::npos) return false;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line[0] == '[' && line.back() == ']')
            in_section = true;
        else if (line.empty())
            in_section = false;
        else if (!in_section || line.find('=') == std::string::npos)
            return false;
        pos = end + 1;
    }
    return !in_section;
}

// What is left of a run once its scratch folder is gone, so everything judge needs has to be
// copied in here.
struct Outcome {
    std::map<std::string, std::string> files;  // name -> scrubbed bytes
    // Stays 0 when the control file cannot be examined.
    unsigned control_mode = 0;
    RunResult run;
    std::string log;
};

// Runs the program once in a fresh folder with the given fault settings, then reads the results
// into memory before the folder goes out of scope. An empty fault list gives the fault-free run.
Outcome run_once(const Scenario& s, const std::vector<std::string>& fault, const fs::path& snapshots = {}) {
    ScratchDir d;
    prepare(s, d.path());
    std::vector<std::string> env = fault;
    // Loaded for the fault-free run too, because its log is what the sweep counts calls from.
    env.push_back(std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY);
    // The log lies beside the folder, not in it, so the listing below does not take it for an
    // output. For the same reason it is removed by hand.
    env.push_back("FAULT_LOG=" + d.path().string() + ".log");
    // The sanitizers want to be the first library; leaks on a failure path
    // would change the exit status the sweep judges.
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    // Only the baseline asks for snapshots, from which it collects the versions of the control
    // file.
    if (!snapshots.empty()) env.push_back("FAULT_SNAPSHOT=" + snapshots.string());
    Outcome o;
    o.run = testsupport::run_program(d.path(), s.program, arguments(s), "", env);
    fs::path log = d.path().string() + ".log";
    o.log = testsupport::read_file(log);
    fs::remove(log);
    for (const auto& e : fs::directory_iterator(d.path())) {
        if (!e.is_regular_file()) continue;
        o.files[e.path().filename().string()] = scrub(testsupport::read_file(e.path()));
    }
    struct stat st {};
    if (stat((d / control_name(s)).c_str(), &st) == 0) o.control_mode = st.st_mode & 0777;
    return o;
}

struct Baseline {
    Outcome outcome;
    // Every content the control file may have after a fault. The texts are stored unscrubbed while
    // judge looks up scrubbed ones, so they match only as long as the control file has no line
    // that scrub drops.
    std::set<std::string> control_versions;
};

// Runs the scenario without a fault and adds each .ctl snapshot to the user's original. A faulty
// run may stop between two renames, so the versions in between are as valid as the last.
Baseline baseline(const Scenario& s) {
    ScratchDir snaps;
    Baseline b;
    b.outcome = run_once(s, {}, snaps.path());
    b.control_versions.insert(kUserControl);
    for (const auto& e : fs::directory_iterator(snaps.path()))
        if (e.path().extension() == ".ctl") b.control_versions.insert(testsupport::read_file(e.path()));
    return b;
}

// Says only that the exit code claims success, not that the claim is true. judge turns negative
// statuses away first, so for it "status <= 1" means 0 or 1.
bool success_status(const Scenario& s, int status) {
    return s.batch ? status == 0 || status == 1 : status <= 1;
}

// Empty when the run kept every promise; else what it broke.
std::string judge(const Scenario& s, const Baseline& b, const Outcome& o) {
    // The checks up to the success test hold for every run, whatever its exit code. After them a
    // run claiming success must match the baseline in full, while a failed one must have said so
    // and left no claim of success.
    const RunResult& r = o.run;
    if (r.status < 0) return "killed by a signal";
    if (r.err.find("terminate called") != std::string::npos) return "terminated";
    auto ctl = o.files.find(control_name(s));
    if (ctl == o.files.end()) return "control file gone";
    if (!b.control_versions.count(ctl->second)) {
        std::string head = ctl->second.substr(0, 60);
        // Keeps the report on one line.
        std::replace(head.begin(), head.end(), '\n', '|');
        return "control file torn or reverted: " + head;
    }
    if (o.control_mode != 0600) return "control file mode changed";
    for (const auto& [name, bytes] : o.files) {
        // Catches files the fault-free run does not leave, such as a temporary. A file that is
        // absent is accepted at this point, since a failed run may have stopped before writing it.
        if (!b.outcome.files.count(name)) return "left behind " + name;
        // The length test comes first because size() - 4 would wrap around for a shorter name.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".INF" && !complete_info(bytes))
            return "information file not whole";
    }
    if (success_status(s, r.status)) {
        // Both 0 and 1 are success codes, but they are not interchangeable: if the fault-free run
        // ended with 1, a 0 is wrong.
        if (r.status != b.outcome.run.status) return "exit " + std::to_string(r.status) + " for a changed run";
        if (scrub(r.out) != scrub(b.outcome.run.out)) return "success claimed, standard output differs";
        if (scrub(r.err) != scrub(b.outcome.run.err)) return "success claimed, standard error differs";
        // The loop above refused extra names and this one refuses missing or changed files, so
        // together they require the same set of files.
        for (const auto& [name, bytes] : b.outcome.files) {
            auto it = o.files.find(name);
            if (it == o.files.end()) return "success claimed, " + name + " missing";
            if (it->second != bytes) return "success claimed, " + name + " differs";
        }
        return {};
    }
    // When the log names <stderr>, the message itself may have been lost, so its absence is not
    // held against the run.
    bool console_hit = o.log.find("<stderr>") != std::string::npos;
    if (!console_hit) {
        const char* said = s.batch ? "#############" : "Internal Error: #";
        if (r.err.find(said) == std::string::npos) return "failed without saying so";
    }
    if (s.batch) {
        for (const char* f : {"00000007.SUMMARY", "00000007.ERRORS"}) {
            // A report that was never written is fine, but one that exists must not say the data
            // had no errors.
            auto it = o.files.find(f);
            if (it != o.files.end() && it->second.find("No errors in data") != std::string::npos)
                return std::string("failed run, ") + f + " says no errors";
        }
        // An exit code in this file would present the failed run as finished.
        auto info = o.files.find("00000007.INF");
        if (info != o.files.end() && info->second.find("ExitCode=") != std::string::npos)
            return "failed run, information file has an exit code";
    }
    return {};
}

// For each scenario, takes a baseline, turns its call counts into a list of faults, runs them on
// several threads and lets judge decide on each. Violations are collected over all scenarios and
// reported at the end, so one broken run does not hide the others.
TEST(FaultSweep, EveryFailedCallLeavesWholeFilesAndAnHonestExit) {
    std::vector<std::string> violations;
    std::mutex lock;
    faultsweep::print_figures_header(14);
    for (const Scenario& s : kScenarios) {
#ifdef SANITIZED_PROGRAMS
        if (!s.full_sweep_sanitized) continue;
#endif
        const Baseline b = baseline(s);
        // Without a sound baseline there is nothing to judge against, so the whole test stops
        // here.
        ASSERT_TRUE(success_status(s, b.outcome.run.status)) << s.name << ": " << b.outcome.run.err;
        struct Job {
            std::string label;
            std::vector<std::string> env;
        };
        std::vector<Job> jobs;
        for (const char* family : kFamilies) {
            // The fault-free log gives the number of calls in each family. Numbering starts at 1,
            // so three writes give three single faults and, below, three more that persist.
            unsigned long n = count_of(b.outcome.log, family);
            for (unsigned long k = 1; k <= n; ++k)
                jobs.push_back({family, {std::string("FAULT_CALL=") + family, "FAULT_NTH=" + std::to_string(k)}});
            // With FAULT_STICKY the later writes fail as well. This covers a program that survives
            // one failed write but not a disk that stays full.
            if (std::string(family) == "write")
                for (unsigned long k = 1; k <= n; ++k)
                    jobs.push_back({"write (disk full)",
                                    {"FAULT_CALL=write", "FAULT_NTH=" + std::to_string(k), "FAULT_STICKY=1"}});
        }
        std::map<std::string, Figures> figures;
        std::vector<std::string> order;
        // Creates each label's entry before the threads start and notes the order of first
        // appearance, since the map itself would sort the labels by name.
        for (const Job& j : jobs)
            if (!figures.count(j.label)) order.push_back(j.label), figures[j.label];
        // Running and judging happen outside the lock and only read shared data. The lock covers
        // the figures and the violations, which all workers change.
        faultsweep::run_jobs(jobs.size(), kWorkers, [&](std::size_t i) {
            Outcome o = run_once(s, jobs[i].env);
            std::string verdict = judge(s, b, o);
            std::lock_guard<std::mutex> g(lock);
            Figures& f = figures[jobs[i].label];
            // Each run adds to points and to exactly one of broken, same and failed, so those
            // three add up to points.
            ++f.points;
            if (!verdict.empty()) {
                ++f.broken;
                // The second setting is always FAULT_NTH, and only the persistent faults have a
                // third. Both depend on the order in which the jobs were built above.
                std::string where = jobs[i].env[1];
                if (jobs[i].env.size() > 2) where += " sticky";
                violations.push_back(std::string(s.name) + " " + jobs[i].label + " " + where + ": " + verdict +
                                     " (exit " + std::to_string(o.run.status) + ")");
            } else if (success_status(s, o.run.status)) {
                ++f.same;
            } else {
                // The run failed, but honestly, which is an accepted result.
                ++f.failed;
            }
        });
        for (const std::string& label : order) faultsweep::print_figures(s.name, 14, label, figures[label]);
        // Shows the rows of each scenario as soon as it is done, even when output is buffered.
        std::fflush(stdout);
    }
    faultsweep::expect_none_broken(violations, "fault_sweep_broken.txt");
}

}  // namespace

#endif  // FAULTINJECT_LIBRARY
