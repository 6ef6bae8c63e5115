#include "run_state.hpp"
namespace engine {
void write_report_headers() {}
void write_rule_summary() {}
}  // namespace engine
