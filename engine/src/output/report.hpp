// The header above the error lines and the batch rule summary.
#pragma once

#include "run.hpp"

namespace engine {

void write_report_headers(Run& run);
void write_rule_summary(Run& run);

}  // namespace engine
