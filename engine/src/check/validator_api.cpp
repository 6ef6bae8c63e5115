// The operations through which a validator reports a breach.
#include "engine/validator_api.hpp"

#include <cstring>

#include "engine/record_list.hpp"
#include "line_context.hpp"

namespace engine {

int32_t default_condition(int32_t value) {
    return value == 0 ? 1 : 0;
}

Countries CheckContext::country() const {
    const RunSettings& s = line_.run.settings;
    return Countries{s.england, s.scotland, s.wales, s.northern_ireland};
}

bool CheckContext::rule_ignored(uint32_t rule) const {
    for (int32_t ignored : line_.run.settings.ignored_rules)
        if (static_cast<uint32_t>(ignored) == rule) return true;
    return false;
}

uint32_t CheckContext::raise_rule(uint32_t rule, const char* text) {
    const RecordDef& def = line_.run.def;
    const uint32_t row = rule_row(def, rule);
    return raise_rule(rule, row == kNoField ? kError : def.rules[row].severity, text);
}

uint32_t CheckContext::raise_rule(uint32_t rule, uint32_t severity, const char* text) {
    if (rule_ignored(rule)) return 0;
    constexpr size_t kMax = sizeof explanation_ - 1;
    // A breach's text runs to hundreds of characters: the library finds its end.
    const size_t n = text ? strnlen(text, kMax) : 0;
    if (n) std::memcpy(explanation_, text, n);
    explanation_[n] = '\0';
    severity_ = severity;
    return rule;
}

}  // namespace engine
