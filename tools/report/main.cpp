// validator-report: turns the output files of one validator run into an
// HTML page (or a JSON document).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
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

JSON shape (version 1; absent information-file values are null):
  { "format": "validator-report", "version": 1,
    "mode": "comma"|"batch", "record_code", "batch_number",
    "files": { role: path },
    "run": { "complete", "records", "errors", "warnings", "checksum",
             "engine_version", "rules_version", "date_written", "exit_code",
             "seconds_elapsed", "records_per_second", "command_line": [...],
             "data_structure_error", "internal_error" },
    "totals": { "lines", "error_lines", "warning_lines", "structure_errors" },
    "rules":  [ { "rule", "field", "field_name", "severity": "error"|"warning",
                  "count", "text" } ],            most hits first
    "fields": [ { "field", "name", "count" } ],   by field number
    "lines":  [ { "line", "staff_id", "contract_id", "field", "field_name",
                  "rule", "severity", "data", "text" } ],  in file order
    "structure_errors": [ { "line", "message" } ],
    "notes": [ text ] }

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

    std::ostringstream text;
    if (json) report::write_json(text, run);
    else report::write_html(text, run);

    if (positional[1] == "-") {
        std::cout << text.str() << std::flush;
        return std::cout ? 0 : 3;
    }
    std::ofstream out(positional[1], std::ios::binary | std::ios::trunc);
    out << text.str();
    out.close();
    if (!out) {
        std::fprintf(stderr, "validator-report: cannot write %s\n", positional[1].c_str());
        return 3;
    }
    return 0;
}
