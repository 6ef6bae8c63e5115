// validator-report: turns the output files of one validator run into an
// HTML page (or a JSON document).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "atomic_output.hpp"
#include "run_facts.hpp"
#include "run_loader.hpp"
#include "writers.hpp"

namespace {

const char* const kHelp = R"(usage: validator-report [--json] [--batch N] [--code CODE] <run-dir> <output-file>

Reads the output files of one validator run from <run-dir> and writes a
self-contained report to <output-file> ("-" for standard output).

  A normal run:  CODE.INF and CODE.err (CODE 93042 or 93041); the error file
                 must be in the comma layout, written with -uc.
  A batch run:   NNNNNNNN.INF, .ERRORS, .WARNINGS and .SUMMARY.

Options:
  --json       write JSON instead of HTML
  --batch N    read batch run N (default: the only NNNNNNNN.INF in <run-dir>,
               when there is no 93042.INF or 93041.INF)
  --code CODE  read the normal run of program CODE, when both ran in <run-dir>
  --version    show the version
  --help       show this text

The page opens offline; the first 1,000 error lines are in its table and
the others are paged through by its script. The JSON document (version 2)
is described in the manual page, validator-report(1).

Exit codes, as validate-return's: 0 the run passed; 1 it found errors;
2 bad command line; 3 a file could not be read or written, or the run
could not check the file.
)";

// The exit codes of validate-return, so that scripts read both alike.
enum Status { kPassed = 0, kErrors = 1, kUsage = 2, kCannot = 3 };

struct Options {
    bool json = false;
    runfiles::LoadOptions load;
    std::string run_dir, output;
};

int usage_error(const std::string& message) {
    std::fprintf(stderr, "validator-report: %s\n(see validator-report --help)\n", message.c_str());
    return kUsage;
}

// Takes no std::string: it must not allocate when memory has run out.
int failure(const char* message) {
    std::fprintf(stderr, "validator-report: %s\n", message);
    return kCannot;
}

bool parse_number(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

// The options, or the exit status when the command line says to stop.
std::optional<int> parse_command_line(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return kPassed;
        } else if (arg == "--version") {
            std::printf("validator-report %s\n", REPORT_VERSION);
            return kPassed;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--batch" || arg == "--code") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--code") {
                if (value != "93042" && value != "93041") return usage_error("--code needs 93042 or 93041: " + value);
                options.load.record_code = value;
            } else {
                unsigned long n = 0;
                if (!parse_number(value, n)) return usage_error("--batch needs a number of up to 8 digits: " + value);
                options.load.batch = n;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usage_error("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usage_error("expected <run-dir> and <output-file>");
    options.run_dir = positional[0];
    options.output = positional[1];
    return std::nullopt;
}

// The report must not take the place of a file it is made from.
bool output_is_an_input(const runfiles::RunReport& run, const std::string& output) {
    if (output == "-") return false;
    std::vector<std::string> inputs;
    for (const auto& [role, path] : run.files) inputs.push_back(path);
    if (run.data_file) inputs.push_back(run.data_file->path);
    for (const std::string& input : inputs) {
        std::error_code ec;
        if (std::filesystem::equivalent(input, output, ec)) return true;
    }
    return false;
}

void render(std::ostream& out, const runfiles::RunReport& run, bool json) {
    if (json)
        report::write_json(out, run);
    else
        report::write_html(out, run);
}

int write_to_stdout(const runfiles::RunReport& run, bool json) {
    render(std::cout, run, json);
    if (!std::cout.flush()) return failure("cannot write the report to standard output");
    return kPassed;
}

// A named file is replaced whole or not at all; a device or FIFO is
// written straight through.
int write_to_file(const runfiles::RunReport& run, bool json, const std::string& target) {
    common::AtomicOutput out(target);
    render(out.stream(), run, json);
    out.commit();
    return kPassed;
}

// A run that found errors is 1; one that could not check the file (an
// internal error, or no figures at all) is 3, as validate-return's NOT CHECKED.
int verdict_status(const runfiles::RunReport& run) {
    switch (run.verdict.result) {
        case runfiles::Result::passed:
            return kPassed;
        case runfiles::Result::failed:
            return kErrors;
        case runfiles::Result::incomplete:
            break;
    }
    return runfiles::found_errors(run) ? kErrors : kCannot;
}

int run_report(const Options& options) {
    const runfiles::RunReport run = runfiles::load_run(options.run_dir, options.load);
    if (output_is_an_input(run, options.output))
        return usage_error("the output file " + options.output + " is one of the run's files");
    const int written =
        options.output == "-" ? write_to_stdout(run, options.json) : write_to_file(run, options.json, options.output);
    return written != kPassed ? written : verdict_status(run);
}

}  // namespace

int main(int argc, char** argv) {
    // The error lines are read again while the report is written, so a run's
    // file may fail at either step.
    try {
        Options options;
        if (auto stop = parse_command_line(argc, argv, options)) return *stop;
        return run_report(options);
    } catch (const runfiles::LoadError& e) {
        return failure(e.what());
    } catch (const common::OutputError& e) {
        return failure(e.what());
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}
