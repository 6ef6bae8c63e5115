/*
 * Prints the tool's own version, then a line for each of the two validator programs, then the
 * state of the reference data. Each program is asked in its own temporary directory, one on a
 * second thread and one on the calling thread, with the same Interrupt passed to both. The answers
 * land in separate slots, and printing starts only when both are in, so the output order does not
 * depend on which run ends first.
 */
#include "version.hpp"

#include <fstream>
#include <exception>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "child.hpp"
#include "info_reader.hpp"
#include "locate.hpp"
#include "reference_data.hpp"
#include "temp_dir.hpp"

namespace fs = std::filesystem;

namespace vr {
namespace {

// The word "unknown" is both what gets printed for a missing value and what ask() tests to decide
// whether the usage text is needed.
struct ProgramVersion {
    std::string engine = "unknown", rules = "unknown", written = "unknown";
};

// Takes the rest of the line behind the label. On a last line without a newline, find gives npos
// and substr stops at the end of the text.
std::string after(const std::string& text, const std::string& label) {
    std::size_t at = text.find(label);
    if (at == std::string::npos) return "unknown";
    std::size_t start = at + label.size();
    return text.substr(start, text.find('\n', start) - start);
}

// The engine version is only written by a run, so the program validates an
// empty file; the usage text still gives the rules when that cannot be done.
ProgramVersion ask(Interrupt& interrupt, const fs::path& program, Program which, const std::optional<fs::path>& refs) {
    ProgramVersion v;
    TempDir dir(interrupt);
    const fs::path console = dir.path() / "console.txt";
    if (refs) {
        std::error_code ec;
        bool linked = true;
        for (const std::string& name : required_reference_files(which)) {
            // The target is made absolute because a relative one would be resolved from the
            // temporary directory.
            fs::create_symlink(fs::absolute(*refs / name), dir.path() / name, ec);
            // A link can be made to a missing file, so the target is checked too; one failure
            // rules out the run.
            linked = linked && !ec && fs::exists(*refs / name);
        }
        std::ofstream(dir.path() / "empty.csv").close();
        if (linked &&
            run_child(interrupt, {program.string(), (dir.path() / "empty.csv").string(), "-q"}, dir.path(), console, nullptr)
                .started) {
            runfiles::InfoFile info =
                runfiles::InfoFile::parse(read_child_file(dir.path() / (std::string(program_code(which)) + ".INF")));
            if (auto e = info.get("Main", "Version")) v.engine = *e;
            if (auto r = info.get("Main", "RulesVersion")) v.rules = *r;
            if (auto d = info.get("Main", "DateWritten")) v.written = *d;
            // Without a rules version the usage text is tried next: engine is kept, but rules and
            // written are both replaced.
            if (v.rules != "unknown") return v;
        }
    }
    if (run_child(interrupt, {program.string()}, dir.path(), console, nullptr).started) {
        const std::string usage = read_child_file(console);
        v.rules = after(usage, "Validation Rules Version ");
        v.written = after(usage, "Date written: ");
    }
    return v;
}

}  // namespace

void print_version(std::ostream& out, const Programs& programs, const std::optional<fs::path>& refs,
                   Interrupt& interrupt) {
    // Each answer takes a run of its program: the two run side by side,
    // and are printed in order, as if asked one after the other.
    struct Answer {
        ProgramVersion version;
        std::exception_ptr failed;
    };
    const Program order[] = {Program::contract, Program::staff};
    Answer answers[2];
    const auto get = [&](std::size_t i) {
        try {
            if (const auto& path = programs.of(order[i])) answers[i].version = ask(interrupt, *path, order[i], refs);
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is stored for
            // the printing loop.
            answers[i].failed = std::current_exception();
        }
    };
    std::thread beside;
    try {
        beside = std::thread(get, 1);
    } catch (const std::system_error&) {
    }
    get(0);
    // If no thread could be started, beside is not joinable and the second program is asked here
    // instead.
    if (beside.joinable())
        beside.join();
    else
        get(1);
    out << "validate-return " << VR_VERSION << "\n";
    for (std::size_t i = 0; i < 2; ++i) {
        const Program p = order[i];
        out << program_code(p) << " (" << program_name(p) << " records): ";
        const auto& path = programs.of(p);
        if (!path) {
            out << "not found\n";
            continue;
        }
        // Rethrown at the program's turn, so a staff failure still leaves the contract line
        // printed.
        if (answers[i].failed) std::rethrow_exception(answers[i].failed);
        const ProgramVersion& v = answers[i].version;
        out << path->string() << ", engine " << v.engine << ", rules version " << v.rules << " written " << v.written
            << "\n";
    }
    if (!refs) {
        out << "reference data: not found (give --refs DIR)\n";
        return;
    }
    const ReferenceData data = look_at_reference_data(*refs);
    out << "reference data: " << data.describe() << "\n";
    for (const auto& [name, dated] : data.files) out << "  " << name << " dated " << dated << "\n";
    if (data.example_set) out << "  " << ReferenceData::example_warning() << "\n";
}

}  // namespace vr
