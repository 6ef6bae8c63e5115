// Runs on several threads, cut into chunks of a few lines so that chunk ends
// fall on every kind of line, leave every file and stream byte for byte as
// a run on one thread does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace {

using testsupport::RunResult;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

// The clock and the thread switch are all that may differ between runs.
std::string steady(const std::string& text) {
    static const std::regex clock("[0-9]{2}:[0-9]{2}:[0-9]{2}");
    static const std::regex keys("((Time|Date|Seconds)[A-Za-z]*)=.*");
    static const std::regex elapsed("[0-9]+ seconds elapsed\\. [0-9]+ records/second\\.");
    static const std::regex threads(" ?--threads=[0-9]+");
    std::string s = std::regex_replace(text, clock, "TIME");
    s = std::regex_replace(s, keys, "$1=");
    s = std::regex_replace(s, elapsed, "T seconds elapsed.");
    return std::regex_replace(s, threads, "");
}

// Everything a run leaves: its status, console streams and every file.
std::map<std::string, std::string> outcome(const ScratchDir& dir, const RunResult& r) {
    std::map<std::string, std::string> all;
    all["status"] = std::to_string(r.status);
    all["stdout"] = steady(r.out);
    all["stderr"] = steady(r.err);
    for (const auto& entry : fs::directory_iterator(dir.path()))
        all["file " + entry.path().filename().string()] = steady(testsupport::read_file(entry.path()));
    return all;
}

class EnvironmentSetting {
public:
    EnvironmentSetting(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~EnvironmentSetting() { unsetenv(name_); }

private:
    const char* name_;
};

struct Input {
    std::string program_code;  // 93042 or 93041
    std::string data;
    std::string name = "d.csv";
};

// Runs the program over the input in a fresh directory with the reference
// files; through a pipe when piped, from stdin given keys for -b.
std::map<std::string, std::string> run_once(const Input& in, std::vector<std::string> args, bool piped,
                                            const std::vector<std::string>& env = {}) {
    ScratchDir dir;
    const std::string code = in.program_code;
    testsupport::lay_out_run_folder(dir.path(), code);
    dir.write(in.name, in.data);
    const std::string program = code == "93042" ? CONTRACT_PROGRAM : STAFF_PROGRAM;
    RunResult r;
    if (piped) {
        std::string command = "cat " + in.name + " | env";
        for (const std::string& e : env) command += " " + e;
        command += " " + program + " /dev/stdin";
        for (const std::string& a : args) command += " " + a;
        r = dir.run("/bin/sh", {"sh", "-c", command});
    } else {
        args.insert(args.begin(), {code, in.name});
        r = testsupport::run_program(dir.path(), program, args, std::string(64, '\n'), env);
    }
    fs::remove(dir / in.name);
    return outcome(dir, r);
}

void expect_threads_agree(const Input& in, const std::vector<std::string>& switches, bool piped = false,
                          const std::vector<std::string>& env = {}) {
    std::vector<std::string> one = switches;
    one.push_back("--threads=1");
    const auto want = run_once(in, one, piped, env);
    for (const char* chunk : {"1", "3", "50"}) {
        EnvironmentSetting cut("VALIDATOR_CHUNK_LINES", chunk);
        std::vector<std::string> many = switches;
        many.push_back("--threads=4");
        const auto got = run_once(in, many, piped, env);
        for (const auto& [what, bytes] : want) {
            auto it = got.find(what);
            ASSERT_NE(it, got.end()) << what << " missing with chunks of " << chunk;
            EXPECT_EQ(it->second, bytes) << what << " with chunks of " << chunk;
        }
        EXPECT_EQ(got.size(), want.size()) << "files with chunks of " << chunk;
    }
}

// Generated records, every fifth with a salary that raises a warning.
std::string generated(const std::string& code, int records, const char* extra = "", int breach_percent = 20) {
    ScratchDir dir;
    const std::string command = std::string(DATAGEN_PROGRAM) + " " + code + " " + std::to_string(records) +
                                " g.csv --seed 5 --breach-percent " + std::to_string(breach_percent) + " " + extra;
    EXPECT_EQ(dir.run("/bin/sh", {"sh", "-c", command}).status, 0);
    std::string text = dir.read("g.csv");
    if (code != "93042" || std::string(extra).find("fixed") != std::string::npos) return text;
    std::istringstream lines(text);
    std::string out;
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        if (n % 5 == 4) {
            // SALREF is field 17.
            size_t at = 0;
            for (int k = 0; k < 16 && at != std::string::npos; ++k) at = line.find(',', at + 1);
            const size_t end = at == std::string::npos ? at : line.find(',', at + 1);
            if (end != std::string::npos) line = line.substr(0, at + 1) + "0000500" + line.substr(end);
        }
        out += line + "\n";
    }
    return out;
}

// Lines of every awkward kind among generated ones: a NUL byte, a byte above
// 127, a tab, a short record, an empty line, a broken quote, a line too
// long, quoted fields, CR LF line ends and a last line without its line feed.
std::string awkward(const std::string& code) {
    std::istringstream lines(generated(code, 120));
    std::string out;
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        if (n == 11) line.insert(7, 1, '\0');
        if (n == 23) line.insert(9, 1, '\xe9');
        if (n == 31) line.insert(4, 1, '\t');
        if (n == 40) line = code + ",0011,A";
        if (n == 52) line.clear();
        if (n == 60) line = "\"" + code + "\"X,0011";
        if (n == 71) line += std::string(5000, 'x');
        if (n == 80) line = "\"" + std::regex_replace(line, std::regex(","), "\",\"") + "\"";
        if (n >= 90 && n < 100) line += "\r";
        out += line;
        if (n < 120) out += "\n";
    }
    return out;
}

TEST(Threads, AgreeWithOneThreadOnEverySwitchFamily) {
    const Input breach{"93042", generated("93042", 300)};
    const std::vector<std::vector<std::string>> switch_sets = {
        {},
        {"-e7"},  // the error limit in the middle of a chunk
        {"-e0", "-q"},
        {"-e0", "-v"},
        {"-e0", "-x", "-w0"},
        {"-e0", "-uc"},
        {"-e0", "-uf"},
        {"-e0", "-h", "-w9"},
        {"-e0", "-r"},
        {"-e0", "-c"},
        {"-e0", "-z"},
        {"-e0", "-n", "-i17"},
        {"-f7", "-odump.txt"},
        {"-e3", "-f7", "-odump.txt"},  // the warnings limit, reached part-way
        {"-e0", "-f7", "-odump.txt"},  // a limit of 0: the notice at the first breach
        {"-e25", "-f0", "-odump.txt"},
    };
    for (const auto& switches : switch_sets) {
        std::string shown;
        for (const auto& s : switches) shown += s + " ";
        SCOPED_TRACE("switches: " + shown);
        expect_threads_agree(breach, switches);
    }
}

TEST(Threads, AgreeWithOneThreadOnAwkwardLines) {
    for (const std::string& code : {std::string("93042"), std::string("93041")}) {
        const Input in{code, awkward(code)};
        const std::vector<std::vector<std::string>> switch_sets = {
            {"-e0"},                             // the first structure error ends the run
            {"-e0", "-y"}, {"-e0", "-y", "-b"},  // a key read after every structure error
            {"-e5", "-y"}, {"-e0", "-y", "-v"}, {"-e0", "-y", "-tt"}, {"-f7", "-odump.txt"},
        };
        for (const auto& switches : switch_sets) {
            std::string shown;
            for (const auto& s : switches) shown += s + " ";
            SCOPED_TRACE(code + " switches: " + shown);
            expect_threads_agree(in, switches);
        }
    }
}

TEST(Threads, AgreeWithOneThreadOnOtherInputs) {
    expect_threads_agree(Input{"93041", generated("93041", 200)}, {"-e0", "-f9", "-odump.txt"});
    // Warnings only: the warnings limit is met part-way through a chunk.
    expect_threads_agree(Input{"93042", generated("93042", 200, "", 0)}, {"-e13", "-f7", "-odump.txt"});
    expect_threads_agree(Input{"93042", generated("93042", 200, "--fixed"), "d.asc"}, {"-e0", "-tf"});
    expect_threads_agree(Input{"93042", ""}, {"-e0"});
    // A data file read from a pipe.
    expect_threads_agree(Input{"93042", generated("93042", 150)}, {"-e0"}, true);
    expect_threads_agree(Input{"93042", awkward("93042")}, {"-e0", "-y"}, true);
}

#ifdef FAULTINJECT_LIBRARY
// The second read of the data file fails, with lines of the first still to
// validate; threads read ahead, yet report it where one thread does, and
// not at all when the error limit ends the run first.
// Through the copying reader, from a pipe: a regular file is read in
// blocks, which the library's read failure does not reach.
TEST(Threads, AgreeWithOneThreadOnAReadFailurePartWay) {
    const Input in{"93042", generated("93042", 3000)};
    ASSERT_GT(in.data.size(), size_t{300000});
    const std::vector<std::string> fault = {std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY, "FAULT_CALL=read",
                                            "FAULT_NTH=2", "FAULT_PATH=/dev/stdin",
                                            "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    for (const std::vector<std::string>& switches : std::vector<std::vector<std::string>>{{"-e0"}, {"-e300"}}) {
        SCOPED_TRACE("switches: " + switches[0]);
        expect_threads_agree(in, switches, true, fault);
    }
#ifndef __SANITIZE_THREAD__  // under the thread checker the preloaded failure does not take
    std::vector<std::string> one = {"-e0", "--threads=1"};
    EXPECT_NE(run_once(in, one, true, fault)["stderr"].find("Can't read: /dev/stdin\n"), std::string::npos);
#endif
}
#endif

TEST(Threads, BadThreadCountsAreBadSwitches) {
    ScratchDir dir;
    dir.copy_data("93042va.csv");
    dir.write("d.csv", "");
    for (const char* bad : {"--threads=0", "--threads=", "--threads=x", "--threads=-2", "--threads=1025",
                            "--threads=99999999999", "--thread=2"}) {
        const RunResult r = dir.run(CONTRACT_PROGRAM, {"93042", "d.csv", bad});
        EXPECT_EQ(r.status, 255) << bad;
        const std::string message = std::string(bad).rfind("--threads=", 0) == 0
                                        ? "Bad thread count (1 to 1024): " + std::string(bad) + "\n"
                                        : "Unknown command line switch: " + std::string(bad) + "\n";
        EXPECT_NE(r.err.find(message + "93042- Internal Error: #3\n"), std::string::npos) << r.err;
        const RunResult batch = dir.run(CONTRACT_PROGRAM, {"93042", "d.csv", "-f1", bad});
        EXPECT_EQ(batch.status, 3) << bad;
    }
}

}  // namespace
