// Times as the report shows them, always in UTC.
#pragma once

#include <ctime>
#include <string>

namespace report {

// "2026-12-21 13:05:07 UTC"
std::string utc_text(std::time_t t);
// "2026-12-21T13:05:07Z"
std::string utc_iso(std::time_t t);
// Now, or SOURCE_DATE_EPOCH when set, so that a report can be reproduced.
std::time_t report_time();

}  // namespace report
