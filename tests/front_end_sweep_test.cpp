// Fault sweep of the companion tools: each runs with one chosen call of its
// own failing (the programs that validate-return starts run clean), for
// every call the fault-free run makes from main on. A run that exits as the
// fault-free one did printed and wrote what that run did; any other run
// exits 3 saying why, and every output file is its old self or whole. No
// run is killed by a signal, and none leaves a temporary file or folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fault_sweep.hpp"
#include "test_support.hpp"

#if defined(FAULTINJECT_LIBRARY) && defined(VALIDATE_RETURN_PROGRAM) && !defined(SANITIZED_PROGRAMS)

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::ScratchDir;

using faultsweep::count_of;
using faultsweep::Figures;
using faultsweep::kFamilies;
constexpr int kWorkers = 6;
const std::string kOldOutput = "the output of an earlier run\n";

struct Scenario {
    const char* name;
    const char* program;
    std::vector<std::string> args;      // args[0] is the name the tool sees
    std::vector<std::string> outputs;   // files the run writes, each holding kOldOutput before it
    std::function<void(const fs::path&)> prepare;
};

void copy_sample(const fs::path& d) {
    fs::copy_file(fs::path(VALIDATOR_DATA_DIR) / "contract-sample.csv", d / "contract-sample.csv");
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> s;
#ifdef VALIDATE_RETURN_PROGRAM
    s.push_back({"validate-return page", VALIDATE_RETURN_PROGRAM,
                 {"validate-return", "--html", "page.html", "contract-sample.csv"}, {"page.html"}, copy_sample});
    s.push_back({"validate-return json", VALIDATE_RETURN_PROGRAM,
                 {"validate-return", "--format", "json", "--keep", "kept", "contract-sample.csv"}, {}, copy_sample});
#endif
    return s;
}

// Lines that carry the clock or the run's private folder differ between
// any two runs, and so does the work folder's name.
std::string scrub(std::string text, const std::string& work) {
    for (std::size_t at; (at = text.find(work)) != std::string::npos;) text.replace(at, work.size(), "WORK");
    static const std::regex kClock(R"(\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d|[Ss]econds|validate-return\.\d+\.)");
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, next - pos);
        if (!std::regex_search(line, kClock)) out += line;
        pos = next;
    }
    return out;
}

struct Outcome {
    RunResult run;
    std::map<std::string, std::string> files;  // every file of the work folder, scrubbed, by relative name
    std::vector<std::string> temporaries;      // what is left in the run's TMPDIR
    std::string log;
};

Outcome run_once(const Scenario& s, const std::vector<std::string>& fault) {
    ScratchDir work, tmp;
    s.prepare(work.path());
    for (const std::string& name : s.outputs) work.write(name, kOldOutput);
    std::vector<std::string> env = fault;
    env.push_back(std::string("LD_PRELOAD=") + FAULTINJECT_LIBRARY);
    env.push_back("FAULT_SELF_ONLY=1");
    env.push_back("FAULT_FROM_MAIN=1");
    env.push_back("FAULT_LOG=" + work.path().string() + ".log");
    env.push_back("TMPDIR=" + tmp.path().string());
    Outcome o;
    o.run = testsupport::run_program(work.path(), s.program, s.args, "", env);
    o.run.out = scrub(o.run.out, work.path());
    const fs::path log = work.path().string() + ".log";
    o.log = testsupport::read_file(log);
    fs::remove(log);
    for (auto it = fs::recursive_directory_iterator(work.path()); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = fs::relative(it->path(), work.path()).string();
        o.files[name] = it->is_regular_file() ? scrub(testsupport::read_file(it->path()), work.path()) : "(folder)";
    }
    for (const auto& e : fs::directory_iterator(tmp.path())) o.temporaries.push_back(e.path().filename().string());
    return o;
}

// The first line where two texts part, as "expected | got".
std::string first_difference(const std::string& expected, const std::string& got) {
    std::size_t at = 0;
    while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
    const std::size_t start = expected.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    auto line = [&](const std::string& t) { return t.substr(from, t.find('\n', from) - from).substr(0, 120); };
    return line(expected) + " | " + line(got);
}

// Empty when the run kept every promise; else what it broke.
std::string judge(const Scenario& s, const Outcome& base, const Outcome& o) {
    const RunResult& r = o.run;
    if (r.status < 0) return "killed by a signal";
    if (r.err.find("terminate called") != std::string::npos) return "terminated";
    if (!o.temporaries.empty()) return "left " + o.temporaries[0] + " in TMPDIR";
    // Temporaries are hidden files; a failed run may leave a kept folder
    // that says why, which the fault-free run has no need of.
    for (const auto& [name, bytes] : o.files)
        if (name.find("/.") != std::string::npos || name[0] == '.') return "left behind " + name;
    if (r.status == base.run.status) {
        for (const auto& [name, bytes] : o.files)
            if (!base.files.count(name)) return "success claimed, " + name + " written";
        if (r.out != base.run.out) return "success claimed, standard output differs";
        for (const auto& [name, bytes] : base.files) {
            auto it = o.files.find(name);
            if (it == o.files.end()) return "success claimed, " + name + " missing";
            if (it->second != bytes) return "success claimed, " + name + " differs: " + first_difference(bytes, it->second);
        }
        return {};
    }
    if (r.status != 3) return "exit " + std::to_string(r.status);
    const std::string said = s.args[0] + ": ";
    if (r.err.find(said) == std::string::npos) return "failed without saying so";
    for (const std::string& name : s.outputs) {
        auto it = o.files.find(name);
        if (it == o.files.end()) return name + " removed";
        // A failed run may write a page that says why; a torn one lacks its end.
        const std::string& whole = base.files.at(name);
        const std::string tail = whole.substr(whole.size() - std::min<std::size_t>(whole.size(), 16));
        const bool ends_whole = it->second.size() >= tail.size() &&
                                it->second.compare(it->second.size() - tail.size(), tail.size(), tail) == 0;
        if (it->second != kOldOutput && !ends_whole) return name + " torn";
    }
    return {};
}

TEST(FrontEndFaultSweep, EveryFailedCallIsAnHonestExitWithWholeOutputs) {
    std::vector<std::string> violations;
    std::mutex lock;
    faultsweep::print_figures_header(8);
    for (const Scenario& s : scenarios()) {
        const Outcome base = run_once(s, {});
        ASSERT_TRUE(base.run.status == 0 || base.run.status == 1) << s.name << ": " << base.run.err;
        ASSERT_TRUE(base.temporaries.empty()) << s.name;
        std::vector<std::pair<std::string, unsigned long>> jobs;
        for (const char* family : kFamilies)
            for (unsigned long k = 1, n = count_of(base.log, family); k <= n; ++k) jobs.push_back({family, k});
        std::map<std::string, Figures> figures;
        faultsweep::run_jobs(jobs.size(), kWorkers, [&](std::size_t i) {
            const auto& [family, nth] = jobs[i];
            const Outcome o = run_once(s, {"FAULT_CALL=" + family, "FAULT_NTH=" + std::to_string(nth)});
            const std::string verdict = judge(s, base, o);
            std::lock_guard<std::mutex> g(lock);
            Figures& f = figures[family];
            ++f.points;
            if (!verdict.empty()) {
                ++f.broken;
                violations.push_back(std::string(s.name) + " " + family + " " + std::to_string(nth) + ": " +
                                     verdict + " (exit " + std::to_string(o.run.status) + ") " +
                                     o.run.err.substr(0, 200));
            } else if (o.run.status == base.run.status) {
                ++f.same;
            } else {
                ++f.failed;
            }
        });
        for (const char* family : kFamilies) {
            if (!figures.count(family)) continue;
            faultsweep::print_figures(s.name, 8, family, figures[family]);
        }
        std::fflush(stdout);
    }
    faultsweep::expect_none_broken(violations, "front_end_sweep_broken.txt");
}

}  // namespace

#endif
