// The error lines of one breach, in the layouts the run's settings ask for.
#pragma once

#include <cstdint>

#include "line_context.hpp"

namespace engine {

// The layouts the settings ask for.
ErrorSink choose_error_sink(const RunSettings& set);

// A severity shown and counted at the -w level.
inline bool at_or_above(uint32_t severity, int32_t level) {
    return static_cast<int64_t>(severity) >= level;
}

// Writes the lines the run's layout asks for, if any, onto line.out.
void write_breach_lines(LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity);

}  // namespace engine
