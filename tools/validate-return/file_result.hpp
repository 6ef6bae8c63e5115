// What validating one file found.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "precheck.hpp"
#include "run_model.hpp"

namespace vr {

struct Breach {
    unsigned long line = 0;
    unsigned field = 0;
    std::string field_name;
    unsigned long rule = 0;
    bool warning = false;
    std::string text;
    std::string value;
};

struct StructureFault {
    unsigned long line = 0;
    std::string message;
};

enum class Outcome { passed, failed, not_run };

struct FileResult {
    std::string file;  // as the user named it
    std::optional<Program> program;
    std::optional<Layout> layout;
    Outcome outcome = Outcome::not_run;
    std::string failure;  // why the run could not be done
    bool validated = false;

    std::vector<Problem> problems;
    std::vector<StructureFault> structure;
    std::vector<Breach> breaches;  // in line order
    unsigned long records = 0;     // records the run read (column titles not counted)
    unsigned long total_records = 0;
    unsigned long errors = 0;  // breached error rules and structure faults
    unsigned long warnings = 0;
    unsigned long hidden = 0;                  // breaches on lines whose structure or titles explain them
    std::vector<std::string> notes;            // what could not be read back from the run's files
    std::vector<std::string> output_failures;  // a --keep or --html output that could not be written

    std::optional<report::RunReport> report;  // the run's own files, read back

    bool stopped_early() const { return validated && records < total_records; }
};

}  // namespace vr
