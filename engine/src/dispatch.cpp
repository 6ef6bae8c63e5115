// validate_field: run one field's validator, write its line, count the breach.
#include "dispatch.hpp"

#include <algorithm>
#include <cstring>

#include "error_lines.hpp"
#include "primitives.hpp"
#include "record.hpp"
#include "rule_texts.hpp"

namespace engine {

namespace {

// Copies at most max characters of text into buf.
template <size_t N>
void copy_cut(char (&buf)[N], const char* text, size_t max) {
    static_assert(N > 0);
    // One place is kept for the NUL, so a max larger than the array cuts the text instead of
    // overrunning it.
    if (max > N - 1) max = N - 1;
    size_t n = 0;
    if (text)
        while (n < max && text[n] != '\0') ++n;
    // A null text leaves n at 0, and the test keeps that null pointer away from memcpy.
    if (n) std::memcpy(buf, text, n);
    buf[n] = '\0';
}

// The values every layout shows; taken only once a line is to be written.
// Validators never change the line, so taking them after the validator ran
// gives what was there before it.
struct Captured {
    // Sixteen characters and the NUL, matching the cut in capture; the two numbers must change
    // together.
    char staff[17];
    char contract[21];
    char data[kDataMax + 1];
    ErrorLine line;
};

// Leaves the short text empty. The layouts that show it fill it in afterwards, so the others never
// pay for the lookup.
void capture(Captured& c, LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const uint32_t index = check.field();
    const FLD& f = run.def.fields[index];
    copy_cut(c.staff, field_fixed(line, run.def.staffid_field), 16);
    if (run.contract_layout())
        copy_cut(c.contract, field_fixed(line, run.def.contract_id_field), 20);
    else
        c.contract[0] = '\0';
    // Blanks aside, this is the last of three cuts that must all be done before the line below is
    // built from the arrays.
    copy_cut(c.data, run.fixed_input() ? field_fixed(line, index) : field_text(line, index), kDataMax);
    c.line =
        ErrorLine{line.number, c.staff, c.contract,         static_cast<uint32_t>(f.number), f.name, rule, severity,
                  c.data,      "",      check.explanation()};
}

// Both sides are compared as 64-bit signed numbers. With level -1, severity 0 passes; an unsigned
// comparison would turn -1 into 4294967295 and reject it.
bool at_or_above(uint32_t severity, int32_t level) {
    return static_cast<int64_t>(severity) >= level;
}

// The machine line is written on every call, even for rule 0. Errors then go to the error text
// without a limit, while warnings stop at max_warnings.
void write_batch_lines(LineContext& line, Captured& c, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const RunSettings& set = run.settings;
    LineOutput& out = line.out;
    write_machine_line(out.error_lines, set.batch_number, c.line);
    if (rule != 0 && is_error(severity)) {
        c.line.short_text = short_text(run, rule, line.short_buf);
        write_plain_line(out.errors, c.line, run.contract_layout());
    } else if (rule != 0 && line.run_warnings < set.max_warnings) {
        c.line.short_text = short_text(run, rule, line.short_buf);
        write_plain_line(out.warnings, c.line, run.contract_layout());
    }
    // This breach is not counted yet, so with a maximum of 3 the warnings that find counts 0, 1
    // and 2 are written. The next batch line to find 3, whatever its rule, adds the notice, and
    // the flag keeps it from being repeated.
    if (line.run_warnings == set.max_warnings && !line.warnings_notice) {
        line.warnings_notice = true;
        append_format(out.warnings, "\nNo of Warnings has reached %lu\n ",
                      static_cast<unsigned long>(line.run_warnings));
    }
}

// Writes the line the run's layout asks for, if any.
void write_lines(LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const RunSettings& set = run.settings;
    std::string& out = line.out.error_lines;
    Captured c;
    // Severity alone picks the layout, not the rule: a rule raised with severity 0 takes the
    // unrated one, which in batch mode is not the batch layout.
    const ErrorLayout layout = severity != 0 ? run.sink.rated : run.sink.unrated;
    if (layout == ErrorLayout::batch) {
        capture(c, line, check, rule, severity);
        write_batch_lines(line, c, rule, severity);
        return;
    }
    if (layout == ErrorLayout::database) {
        // Strictly above the level, unlike the test for the layouts below: at level 2 a breach of
        // severity 2 is left out here but written there. Verbose writes both.
        if (!set.verbose && !(rule != 0 && static_cast<int64_t>(severity) > set.warning_level)) return;
        capture(c, line, check, rule, severity);
        c.line.short_text = short_text(run, rule, line.short_buf);
        write_database_line(out, c.line);
        return;
    }
    const bool breach = rule != 0 && at_or_above(severity, set.warning_level);
    if (!set.verbose && !breach) return;
    capture(c, line, check, rule, severity);
    switch (layout) {
        case ErrorLayout::raw:
            c.line.short_text = short_text(run, rule, line.short_buf);
            write_raw_line(out, c.line, run.def.record_number);
            break;
        case ErrorLayout::fixed:
            write_fixed_line(out, c.line, run.contract_layout());
            break;
        case ErrorLayout::comma:
            write_comma_line(out, c.line, run.contract_layout());
            break;
        default:
            c.line.short_text = short_text(run, rule, line.short_buf);
            write_plain_line(out, c.line, false);
            break;
    }
}

// The first catalogue row of rule, or kNoField when the catalogue lacks it.
uint32_t find_rule(const RecordDef& def, uint32_t rule) {
    for (uint32_t k = 0; k < def.rule_count; ++k)
        if (def.rules[k].rule == rule) return k;
    return kNoField;
}

// Returns the rule for an error and 0 for a warning, so dump_field marks only errors. A rule
// absent from the catalogue records no hit but still counts as an error or warning.
uint32_t count_breach(LineContext& line, uint32_t rule, uint32_t severity) {
    if (rule == 0) return 0;
    const RunShared& run = line.run;
    if (const uint32_t row = find_rule(run.def, rule); row != kNoField) line.hits.push_back(RuleHit{row, severity});
    if (is_error(severity)) {
        line.errors += 1;
        return rule;
    }
    // Batch mode counts warnings below the level too, in step with write_batch_lines, which does
    // not look at the level.
    if (run.settings.batch_mode || at_or_above(severity, run.settings.warning_level)) {
        line.warnings += 1;
        line.run_warnings += 1;
    }
    return 0;
}

// Kept out of line so the path where nothing is written stays small.
[[gnu::noinline]] uint32_t report(LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    // Writing must come before counting, because the warning limit is compared with the count as
    // it stood before this breach.
    write_lines(line, check, rule, severity);
    return count_breach(line, rule, severity);
}

// A negative length gives the empty text and a long one is cut to the buffer. The result points
// into buf, so it lasts only as long as the caller's array.
const char* repeated(char c, int32_t length, char (&buf)[kFieldTextMax + 1]) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (n > kFieldTextMax) n = kFieldTextMax;
    std::memset(buf, c, n);
    buf[n] = '\0';
    return buf;
}

// The open-ended date is shown as a real one, and an empty text becomes ten blanks, the width of
// dd/mm/yyyy, so later columns keep their place.
const char* shown_date(LineContext& line, uint32_t index) {
    const char* text = format_date(line, index);
    if (std::strcmp(text, "99/99/9999") == 0) return "31/12/9999";
    if (text[0] == '\0') return "          ";
    return text;
}

}  // namespace

// The first match wins: database, raw, then fixed or comma. Verbose rules out the last two and
// falls back to plain.
ErrorSink choose_error_sink(const RunSettings& set) {
    ErrorLayout layout = ErrorLayout::plain;
    if (set.database_format)
        layout = ErrorLayout::database;
    else if (set.raw_output)
        layout = ErrorLayout::raw;
    else if (!set.verbose && set.output_format == OutputFormat::fixed)
        layout = ErrorLayout::fixed;
    else if (!set.verbose && set.output_format == OutputFormat::comma)
        layout = ErrorLayout::comma;
    // Batch mode writes its own files for every line with a severity.
    if (set.batch_mode) return ErrorSink{ErrorLayout::batch, layout};
    return ErrorSink{layout, layout};
}

namespace {

// One field's validator, its line and its count.
[[gnu::always_inline]] inline uint32_t run_validator(LineContext& line, const FLD& f, uint32_t index, bool verbose) {
    CheckContext check(line, index);
    // A field without a validator counts as rule 0, yet verbose still sends it on to report.
    const uint32_t rule = f.validate ? f.validate(check) : 0;
    const uint32_t severity = check.severity();
    // Most fields raise nothing: nothing to write, nothing to count.
    if (rule == 0 && severity == 0 && !verbose) return 0;
    return report(line, check, rule, severity);
}

}  // namespace

// No -i and no -n: every field is validated, with no test per field.
bool every_field_validated(const RunSettings& set) {
    return !set.only_named_fields &&
           std::none_of(set.named_fields.begin(), set.named_fields.end(), [](bool named) { return named; });
}

uint32_t validate_field(LineContext& line, uint32_t index) {
    const RunShared& run = line.run;
    if (index >= run.def.field_count) return 0;
    const FLD& f = run.def.fields[index];
    const std::vector<bool>& named = run.settings.named_fields;
    const bool is_named = index < named.size() && named[index];
    // With field 3 named, only_named_fields on validates field 3 alone, and off validates every
    // field except 3. An index beyond the end of the list counts as not named.
    if (is_named != run.settings.only_named_fields) return 0;
    return run_validator(line, f, index, run.settings.verbose);
}

void dump_field(LineContext& line, uint32_t index, uint32_t result) {
    const RunShared& run = line.run;
    if (index >= run.def.field_count) return;
    const FLD& f = run.def.fields[index];
    char buf[kFieldTextMax + 1];

    char record_type[6];
    copy_cut(record_type, field_fixed(line, 0), sizeof record_type - 1);

    const char* out;
    // The order decides which mark wins: a field that does not apply or is left out of the dump
    // shows '#' even when its validator returned an error, and '$' comes after that.
    if (!is_main_type(record_type) && f.condition && f.condition(0) == 0)
        out = repeated('#', f.length, buf);
    else if (run.settings.dump_g5_fields_only && f.g5_output == 0)
        out = repeated('#', f.length, buf);
    else if (result != 0)
        out = repeated('$', f.length, buf);
    else if (f.type != kDate)
        out = padded_field_text(line, index);
    else
        out = shown_date(line, index);
    line.out.dump += out;
}

void validate_line(LineContext& line) {
    validate_line(line, every_field_validated(line.run.settings));
}

// The flag must agree with every_field_validated for the same settings, since true bypasses the
// named-field test. Batch mode ignores both it and skip_validation.
void validate_line(LineContext& line, bool every_field) {
    const RunSettings& set = line.run.settings;
    const uint32_t n = line.run.def.field_count;
    if (set.batch_mode) {
        if (set.batch_number != 0)
            append_format(line.out.dump, "%07lu%06lu", static_cast<unsigned long>(set.batch_number), line.number);
        // Fields that validate_field skips return 0 and are still dumped, so the record keeps all
        // its columns.
        for (uint32_t k = 0; k < n; ++k) dump_field(line, k, validate_field(line, k));
        line.out.dump += '\n';
    } else if (!set.skip_validation) {
        if (every_field) {
            const FLD* fields = line.run.def.fields;
            const bool verbose = set.verbose;
            for (uint32_t k = 0; k < n; ++k) run_validator(line, fields[k], k, verbose);
        } else {
            for (uint32_t k = 0; k < n; ++k) validate_field(line, k);
        }
    }
}

}  // namespace engine
