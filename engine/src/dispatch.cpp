// validate_field: run one field's validator, write its line, count the breach.
#include <cstring>

#include "error_lines.hpp"
#include "run_state.hpp"

namespace engine {

namespace {

// Copies at most max characters of text into buf.
template <size_t N>
void copy_cut(char (&buf)[N], const char* text, size_t max) {
    static_assert(N > 0);
    if (max > N - 1) max = N - 1;
    size_t n = text ? strnlen(text, max) : 0;
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The values every layout shows; taken only once a line is to be written.
// Validators never change the line, so taking them after the validator ran
// gives what was there before it.
struct Captured {
    char staff[17];
    char contract[21];
    char data[kDataMax + 1];
    ErrorLine line;
};

void capture(Captured& c, const FLD& f, uint32_t index, uint32_t rule, uint32_t severity) {
    RunState& s = state();
    copy_cut(c.staff, field_fixed(s.def->staffid_field), 16);
    if (contract_layout())
        copy_cut(c.contract, field_fixed(4), 20);
    else
        c.contract[0] = '\0';
    copy_cut(c.data, s.settings.input_format == 3 ? field_fixed(index) : field_text(index), kDataMax);
    c.line = ErrorLine{s.line_number,
                       c.staff,
                       c.contract,
                       static_cast<uint32_t>(f.number),
                       f.name,
                       rule,
                       severity,
                       c.data,
                       "",
                       s.explanation};
}

bool at_or_above(uint32_t severity, int32_t level) {
    return static_cast<int64_t>(severity) >= level;
}

void write_batch_lines(Captured& c, uint32_t rule, uint32_t severity) {
    RunState& s = state();
    const RunSettings& set = s.settings;
    if (s.error_out) write_machine_line(s.error_out, set.batch_number, c.line);
    if (rule != 0 && severity >= 10) {
        c.line.short_text = short_text(rule);
        if (s.errors) write_plain_line(s.errors, c.line, contract_layout());
    } else if (rule != 0 && s.warning_count < set.max_warnings) {
        c.line.short_text = short_text(rule);
        if (s.warnings) write_plain_line(s.warnings, c.line, contract_layout());
    }
    if (s.warning_count == set.max_warnings && !s.warnings_notice) {
        s.warnings_notice = 1;
        if (s.warnings) std::fprintf(s.warnings, "\nNo of Warnings has reached %u\n ", s.warning_count);
    }
}

// Picks the layout the settings ask for and writes the line, if any.
void write_lines(const FLD& f, uint32_t index, uint32_t rule, uint32_t severity) {
    RunState& s = state();
    const RunSettings& set = s.settings;
    FILE* out = s.error_out;
    Captured c;
    if (set.batch_mode && severity != 0) {
        capture(c, f, index, rule, severity);
        write_batch_lines(c, rule, severity);
        return;
    }
    const bool breach = rule != 0 && at_or_above(severity, set.warning_level);
    if (set.database_format) {
        if (!set.verbose && !(rule != 0 && static_cast<int64_t>(severity) > set.warning_level)) return;
        capture(c, f, index, rule, severity);
        c.line.short_text = short_text(rule);
        if (out) write_database_line(out, c.line);
        return;
    }
    if (!set.verbose && !breach) return;
    capture(c, f, index, rule, severity);
    if (!out) return;
    if (set.raw_output) {
        c.line.short_text = short_text(rule);
        write_raw_line(out, c.line, s.def->record_number);
    } else if (!set.verbose && set.output_format == 3) {
        write_fixed_line(out, c.line, contract_layout());
    } else if (!set.verbose && set.output_format == 1) {
        write_comma_line(out, c.line, contract_layout());
    } else {
        c.line.short_text = short_text(rule);
        write_plain_line(out, c.line, false);
    }
}

// The first catalogue row of rule, or null when the catalogue lacks it.
RULE* find_rule(uint32_t rule) {
    for (RULE& r : state().rules)
        if (r.rule == rule) return &r;
    return nullptr;
}

uint32_t count_breach(uint32_t rule, uint32_t severity) {
    RunState& s = state();
    if (rule == 0) return 0;
    if (RULE* row = find_rule(rule)) {
        row->hits += 1;
        row->severity = severity;
    }
    if (severity >= 10) {
        s.error_count += 1;
        return rule;
    }
    if (s.settings.batch_mode || at_or_above(severity, s.settings.warning_level)) s.warning_count += 1;
    return 0;
}

// Kept out of line so the path where nothing is written stays small.
[[gnu::noinline]] uint32_t report(const FLD& f, uint32_t index, uint32_t rule, uint32_t severity) {
    write_lines(f, index, rule, severity);
    return state().last_result = count_breach(rule, severity);
}

}  // namespace

uint32_t validate_field() {
    RunState& s = state();
    s.last_result = 0;
    const uint32_t index = s.current_field;
    if (index >= s.fields.size()) return 0;
    const FLD& f = s.fields[index];
    if ((f.ignore != 0) != (s.settings.only_listed_fields != 0)) return 0;

    s.current_severity = 0;
    const uint32_t rule = f.validate ? f.validate() : 0;
    const uint32_t severity = s.current_severity;

    // Most fields raise nothing: nothing to write, nothing to count.
    if (rule == 0 && severity == 0 && !s.settings.verbose) return 0;

    return report(f, index, rule, severity);
}

}  // namespace engine
