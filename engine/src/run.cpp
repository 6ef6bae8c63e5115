// The run's console.
#include "run.hpp"

#include <cstdarg>

namespace engine {

// The line context is built from shared, so shared must stay declared before line in Run.
// Severities start from the catalogue and hits from zero, one entry per rule row.
Run::Run(const RecordDef& def, const Console& console, ReferenceTables* shared_tables)
    : con(console), shared(def, shared_tables), line(shared) {
    totals.rule_hits.assign(def.rule_count, 0);
    totals.rule_severity.resize(def.rule_count);
    for (uint32_t k = 0; k < def.rule_count; ++k) totals.rule_severity[k] = def.rules[k].severity;
}

void Run::tell(const char* format, ...) const {
    if (settings().batch_mode) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(con.out, format, args);
    va_end(args);
}

void Run::complain(const char* format, ...) {
    if (settings().batch_mode) return;
    // Text held back earlier must reach the stream before this message, or the two would change
    // places.
    held_err.flush();
    va_list args;
    va_start(args, format);
    std::vfprintf(con.err, format, args);
    va_end(args);
}

}  // namespace engine
