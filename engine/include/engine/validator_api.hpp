// What a validator works through, and how it raises a breach.
#pragma once

#include <cstdint>

namespace engine {

struct LineContext;

// The institution's country, as the -g switches set it.
struct Countries {
    bool england = false;
    bool scotland = false;
    bool wales = false;
    bool northern_ireland = false;
};

// What a validator works through: the line it checks, its field, and the
// breach it raises. A test can build one over a line of its own.
class CheckContext {
public:
    CheckContext(LineContext& line, uint32_t field) : line_(line), field_(field) { explanation_[0] = '\0'; }
    CheckContext(const CheckContext&) = delete;
    CheckContext& operator=(const CheckContext&) = delete;

    // The field operations take the line; a context passes for it.
    operator LineContext&() const { return line_; }
    LineContext& line() const { return line_; }
    uint32_t field() const { return field_; }
    // The one part of the settings a rule turns on.
    Countries country() const;

    // Raises rule with its catalogue severity and text unless -j ignores it;
    // returns the rule, or 0 when ignored. A rule the catalogue lacks is
    // raised as an error.
    uint32_t raise_rule(uint32_t rule, const char* text);
    // The same with a severity of the caller's.
    uint32_t raise_rule(uint32_t rule, uint32_t severity, const char* text);
    bool rule_ignored(uint32_t rule) const;

    uint32_t severity() const { return severity_; }
    const char* explanation() const { return explanation_; }

private:
    LineContext& line_;
    uint32_t field_;
    uint32_t severity_ = 0;
    char explanation_[512];
};

}  // namespace engine
