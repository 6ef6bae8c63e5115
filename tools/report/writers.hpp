// The two renderings of a report: one HTML page and one JSON document.
#pragma once

#include <ostream>

#include "run_model.hpp"

namespace report {

struct SpooledLines;

void write_json(std::ostream& out, const runfiles::RunReport& report);
void write_html(std::ostream& out, const runfiles::RunReport& report);
// The same page, its line data taken from a spool of the run's error file.
void write_html(std::ostream& out, const runfiles::RunReport& report, const SpooledLines& spooled);

}  // namespace report
