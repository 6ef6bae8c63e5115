// validator-report: turns the output files of one validator run into an
// HTML page (or a JSON document).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>
#include <string>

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
  --help       show this text

The page opens offline; the first 1,000 error lines are in its table and
the others are paged through by its script. The JSON document (version 2)
is described in the manual page, validator-report(1).

Exit codes: 0 report written; 1 bad or missing input; 2 bad command line;
3 the output file cannot be written.
)";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "validator-report: %s\n(see validator-report --help)\n", message.c_str());
    return 2;
}

bool parse_number(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::strtoul(text.c_str(), nullptr, 10);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    report::LoadOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--batch" || arg == "--code") {
            if (i + 1 >= argc) return usage_error(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--code") {
                if (value != "93042" && value != "93041") return usage_error("--code needs 93042 or 93041: " + value);
                options.record_code = value;
            } else {
                unsigned long n = 0;
                if (!parse_number(value, n)) return usage_error("--batch needs a number of up to 8 digits: " + value);
                options.batch = n;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return usage_error("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usage_error("expected <run-dir> and <output-file>");

    report::RunReport run;
    try {
        run = report::load_run(positional[0], options);
    } catch (const report::LoadError& e) {
        std::fprintf(stderr, "validator-report: %s\n", e.what());
        return 1;
    }

    // The report must not take the place of a file it is made from.
    if (positional[1] != "-") {
        std::vector<std::string> inputs;
        for (const auto& [role, path] : run.files) inputs.push_back(path);
        if (run.data_file) inputs.push_back(run.data_file->path);
        for (const std::string& input : inputs) {
            std::error_code ec;
            if (std::filesystem::equivalent(input, positional[1], ec))
                return usage_error("the output file " + positional[1] + " is one of the run's files");
        }
    }

    auto write = [&](std::ostream& out) {
        if (json)
            report::write_json(out, run);
        else
            report::write_html(out, run);
    };
    if (positional[1] == "-") {
        try {
            write(std::cout);
        } catch (const report::LoadError& e) {
            std::fprintf(stderr, "validator-report: %s\n", e.what());
            return 1;
        }
        if (!std::cout.flush()) {
            std::fprintf(stderr, "validator-report: cannot write the report to standard output\n");
            return 3;
        }
        return 0;
    }
    // Written beside the target and renamed over it, so a failed write never
    // leaves half a report under the expected name.
    const std::string target = positional[1];
    const std::string temporary = target + ".partial";
    std::vector<char> buffer(1 << 16);
    {
        std::ofstream out;
        out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.open(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            try {
                write(out);
            } catch (const report::LoadError& e) {
                std::fprintf(stderr, "validator-report: %s\n", e.what());
                out.close();
                std::remove(temporary.c_str());
                return 1;
            }
            out.close();
        }
        if (!out || std::rename(temporary.c_str(), target.c_str()) != 0) {
            std::remove(temporary.c_str());
            std::fprintf(stderr, "validator-report: cannot write %s\n", target.c_str());
            return 3;
        }
    }
    return 0;
}
