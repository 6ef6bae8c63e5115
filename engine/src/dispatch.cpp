#include "run_state.hpp"
namespace engine {
uint32_t current_field() { return state().current_field; }
void set_severity(uint32_t severity) { state().current_severity = severity; }
uint32_t raise_rule(uint32_t rule, uint32_t severity, const char*) { state().current_severity = severity; return rule; }
int rule_ignored(uint32_t) { return 0; }
uint32_t validate_field() { return 0; }
int dump_field() { return 1; }
}  // namespace engine
