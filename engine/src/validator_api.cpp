// The operations through which a validator reports a breach.
#include <cstring>

#include "run_state.hpp"

namespace engine {

uint32_t current_field() { return state().current_field; }

void set_severity(uint32_t severity) { state().current_severity = severity; }

int rule_ignored(uint32_t rule) {
    const RunSettings& s = state().settings;
    int n = s.ignore_count;
    // Bounds the scan by the array's size whatever the count holds.
    if (n > kMaxIgnoredRules) n = kMaxIgnoredRules;
    for (int k = 0; k < n; ++k)
        if (static_cast<uint32_t>(s.ignore_rules[k]) == rule) return 1;
    return 0;
}

// Returns the rule when it stands and 0 when it is ignored. An ignored rule leaves the previous
// explanation and severity untouched.
uint32_t raise_rule(uint32_t rule, uint32_t severity, const char* text) {
    if (rule_ignored(rule)) return 0;
    RunState& s = state();
    constexpr size_t kMax = sizeof s.explanation - 1;
    // Longer text is cut to leave room for the terminator, and null text gives an empty
    // explanation.
    size_t n = text ? strnlen(text, kMax) : 0;
    if (n) std::memcpy(s.explanation, text, n);
    s.explanation[n] = '\0';
    s.current_severity = severity;
    return rule;
}

}  // namespace engine
