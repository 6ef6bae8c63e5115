// The run's console, and the merge of a validated line into its totals.
#include "run.hpp"

#include <cstdarg>

namespace engine {

namespace {

void write_bytes(FILE* out, const std::string& bytes) {
    if (!out || bytes.empty()) return;
    // Most lines add one progress mark, for which putc is far cheaper.
    if (bytes.size() == 1)
        std::putc(bytes[0], out);
    else
        std::fwrite(bytes.data(), 1, bytes.size(), out);
}

}  // namespace

Run::Run(const RecordDef& def, const Console& console) : con(console), shared(def), line(shared) {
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
    held_err.flush();
    va_list args;
    va_start(args, format);
    std::vfprintf(con.err, format, args);
    va_end(args);
}

void Run::merge_line(LineContext& done) {
    write_bytes(files.error_out, done.out.error_lines);
    write_bytes(files.errors, done.out.errors);
    write_bytes(files.warnings, done.out.warnings);
    write_bytes(files.dump, done.out.dump);
    write_bytes(con.out, done.out.console);
    done.out.clear();
    totals.errors += done.errors;
    totals.warnings += done.warnings;
    totals.warnings_notice = done.warnings_notice;
    for (const RuleHit& hit : done.hits) {
        totals.rule_hits[hit.row] += 1;
        totals.rule_severity[hit.row] = hit.severity;
    }
    done.hits.clear();
    done.errors = done.warnings = 0;
    totals.checksum ^= done.checksum;
    done.checksum = 0;
    // Only data structure errors change these while lines are read.
    if (files.info.changed()) files.info.save_if_due();
    held_err.flush_if_due();
}

}  // namespace engine
