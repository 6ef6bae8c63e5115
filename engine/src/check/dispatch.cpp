// validate_field: run one field's validator, write its line, count the breach.
#include "check/dispatch.hpp"

#include <algorithm>
#include <cstring>

#include "check/dates.hpp"
#include "engine/pass_check.hpp"
#include "check/primitives.hpp"
#include "input/record.hpp"
#include "output/breach_lines.hpp"
#include "output/error_lines.hpp"
#include "reference/rule_texts.hpp"

namespace engine {

namespace {

uint32_t count_breach(LineContext& line, uint32_t rule, uint32_t severity) {
    if (rule == 0) return 0;
    const RunShared& run = line.run;
    if (const uint32_t row = rule_row(run.def, rule); row != kNoField) line.hits.push_back(RuleHit{row, severity});
    if (is_error(severity)) {
        line.errors += 1;
        return rule;
    }
    if (run.settings.batch_mode || at_or_above(severity, run.settings.warning_level)) {
        line.warnings += 1;
        line.run_warnings += 1;
    }
    return 0;
}

// Kept out of line so the path where nothing is written stays small.
[[gnu::noinline]] uint32_t report(LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    write_breach_lines(line, check, rule, severity);
    return count_breach(line, rule, severity);
}

const char* repeated(char c, int32_t length, char (&buf)[kFieldTextMax + 1]) {
    size_t n = length < 0 ? 0 : static_cast<size_t>(length);
    if (n > kFieldTextMax) n = kFieldTextMax;
    std::memset(buf, c, n);
    buf[n] = '\0';
    return buf;
}

const char* shown_date(LineContext& line, uint32_t index) {
    const char* text = format_date(line, index);
    if (std::strcmp(text, "99/99/9999") == 0) return "31/12/9999";
    if (text[0] == '\0') return "          ";
    return text;
}

}  // namespace

namespace {

// One field's validator, its line and its count.
[[gnu::always_inline]] inline uint32_t run_validator(LineContext& line, const FLD& f, uint32_t index, bool verbose) {
    CheckContext check(line, index);
    const uint32_t rule = f.validate ? f.validate(check) : 0;
    const uint32_t severity = check.severity();
    // Most fields raise nothing: nothing to write, nothing to count.
    if (rule == 0 && severity == 0 && !verbose) return 0;
    return report(line, check, rule, severity);
}


// Every field validated and nothing written but breaches: the pass test
// first, and the exact path, in table order, for the fields it leaves.
void validate_by_pass_test(LineContext& line) {
    const FLD* fields = line.run.def.fields;
    for (uint64_t left = fields_left_by_pass_test(line); left != 0; left &= left - 1) {
        const uint32_t k = static_cast<uint32_t>(__builtin_ctzll(left));
        run_validator(line, fields[k], k, false);
    }
}

}  // namespace

static_assert(PassCheck::kShownMax == kFieldTextMax);
// A span under a pass test starts in the line buffer, at most at its
// always-NUL column, or at the start of its own arena slot (fixed-length
// input), with the read-ahead after it either way.
static_assert(sizeof(LineContext::text) >= kMaxLineText + PassCheck::kReadAhead);
static_assert(kFieldTextMax + 1 >= PassCheck::kReadAhead);

uint64_t fields_left_by_pass_test(LineContext& line) {
    const RunShared& run = line.run;
    // A line this long may hold a field that field_text cuts: all exact.
    if (line.length > kFieldTextMax) [[unlikely]]
        return run.def.field_count == 0 ? 0 : ~uint64_t{0} >> (64 - run.def.field_count);
    if (line.ready_spans == 0) take_spans(line);
    const RunSettings& s = run.settings;
    const PassRecord record{line.spans.data(), run.def.fields, run.codes.field_keys.data(), run.codes.subject_keys,
                            Countries{s.england, s.scotland, s.wales, s.northern_ireland}};
    return run.def.pass_test(record);
}

bool pass_test_applies(const RecordDef& def) {
    return def.pass_test != nullptr && def.field_count <= PassCheck::kMaxFields;
}

uint32_t pass_disagreement(LineContext& line) {
    const RecordDef& def = line.run.def;
    if (!pass_test_applies(def)) return kNoField;
    const uint64_t left = fields_left_by_pass_test(line);
    for (uint32_t k = 0; k < def.field_count; ++k) {
        if (left >> k & 1u) continue;
        CheckContext check(line, k);
        if ((def.fields[k].validate ? def.fields[k].validate(check) : 0) != 0 || check.severity() != 0) return k;
    }
    return kNoField;
}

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

void validate_line(LineContext& line, bool every_field) {
    const RunSettings& set = line.run.settings;
    const uint32_t n = line.run.def.field_count;
    if (set.batch_mode) {
        if (set.batch_number != 0)
            append_format(line.out.dump, "%07lu%06lu", static_cast<unsigned long>(set.batch_number), line.number);
        for (uint32_t k = 0; k < n; ++k) dump_field(line, k, validate_field(line, k));
        line.out.dump += '\n';
    } else if (!set.skip_validation) {
        if (every_field && !set.verbose && pass_test_applies(line.run.def)) {
            validate_by_pass_test(line);
        } else if (every_field) {
            const FLD* fields = line.run.def.fields;
            const bool verbose = set.verbose;
            for (uint32_t k = 0; k < n; ++k) run_validator(line, fields[k], k, verbose);
        } else {
            for (uint32_t k = 0; k < n; ++k) validate_field(line, k);
        }
    }
}

}  // namespace engine
