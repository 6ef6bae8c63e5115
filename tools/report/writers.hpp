// The two renderings of a report: one HTML page and one JSON document.
#pragma once

#include <ostream>

#include "run_model.hpp"

namespace report {

void write_json(std::ostream& out, const runfiles::RunReport& report);
void write_html(std::ostream& out, const runfiles::RunReport& report);

}  // namespace report
