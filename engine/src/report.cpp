// The header above the error lines and the batch rule summary.
#include "error_lines.hpp"
#include "run_state.hpp"

namespace engine {

namespace {

// The column widths must match those of the batch error lines under the header. A null stream is
// skipped.
void write_batch_header(FILE* out) {
    if (!out) return;
    if (contract_layout())
        std::fprintf(out, "\n\n%-8s %-16s %-20s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID",
                     "Contract ID", "Fld", "Abbrev", "Rule", "Sev.", "Error Text", "Data");
    else
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID", "Fld",
                     "Abbrev", "Rule", "Sev.", "Error Text", "Data");
}

// Each column is padded to a set width, the rule text to 500 characters. The contract layout adds
// a 20-character Contract ID after the ID.
void write_fixed_header(FILE* out) {
    if (contract_layout())
        std::fprintf(out, "%-8s %-16s %-20s %-3s %-8s %-6s %-4s %-40s %-500s\n", "Record", "ID",
                     "Contract ID", "Fld", "Abbrev", "Error", "Sev.", "Data",
                     "English Text of Rule");
    else
        std::fprintf(out, "%-8s %-16s %-3s %-8s %-6s %-4s %-40s %-500s\n", "Record", "ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Data", "English Text of Rule");
}

// The formats carry no widths, so the names are joined by bare commas without padding.
void write_comma_header(FILE* out) {
    if (contract_layout())
        std::fprintf(out, "%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s\n", "Record", "ID", "Contract ID",
                     "Fld", "Abbrev", "Error", "Sev.", "Data", "English Text of Rule");
    else
        std::fprintf(out, "%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s\n", "Record", "ID", "Fld", "Abbrev",
                     "Error", "Sev.", "Data", "English Text of Rule");
}

// The explain setting adds the Error Text column. The database setting right-aligns the Data
// heading in 100 characters; otherwise it follows directly after two spaces or the text column.
void write_plain_header(FILE* out, bool explain, bool database) {
    if (explain && database)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %100s\n", "Record", "ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Error Text", "Data");
    else if (explain)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s\n", "Record", "ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Error Text", "Data");
    else if (database)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s\n", "Record", "ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Data");
    else
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s  %s\n", "Record", "ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Data");
}

// Field numbers start at 1, so field 1 is row 0. Zero or a number past the table gives an empty
// name instead of a read outside it.
const char* field_name(uint32_t number) {
    const RunState& s = state();
    if (number == 0 || number > s.fields.size()) return "";
    return s.fields[number - 1].name;
}

}  // namespace

// Batch mode heads the error and warning files and ignores the output format. Other runs write one
// header to error_out, chosen by format: 3 is fixed, 1 is comma-separated, and the rest are plain.
void write_report_headers() {
    RunState& s = state();
    const RunSettings& set = s.settings;
    if (set.batch_mode) {
        write_batch_header(s.errors);
        write_batch_header(s.warnings);
        return;
    }
    if (set.raw_output || !s.error_out) return;
    if (set.output_format == 3)
        write_fixed_header(s.error_out);
    else if (set.output_format == 1)
        write_comma_header(s.error_out);
    else
        write_plain_header(s.error_out, set.explain != 0, set.database_format != 0);
}

// Uses the counts in the run state and the hits in each rule row, so it belongs after the last
// line has been validated.
void write_rule_summary() {
    RunState& s = state();
    if (s.error_count == 0) {
        if (s.summary) std::fputs("No errors in data ", s.summary);
        if (s.errors) std::fputs("No errors in data", s.errors);
    }
    if (s.warning_count == 0 && s.warnings) std::fputs("No Warnings in data", s.warnings);
    // Comes after the notices above, so the error and warning files get theirs even without a
    // summary file.
    if (!s.summary) return;

    const std::vector<RULE>& rules = s.rules;
    const int64_t level = s.settings.warning_level;
    size_t k = 0;
    // Rows are grouped by runs of equal field numbers, so a field's rules must be adjacent to
    // share one heading. With fields 1, 1, 2 and hits 0, 3, 0, row 0 is skipped, row 1 opens the
    // heading for field 1, and row 2 gets none.
    while (k < rules.size()) {
        if (rules[k].hits == 0) {
            ++k;
            continue;
        }
        const uint32_t field = rules[k].field;
        std::fprintf(s.summary, "\n\n%s%03u %s", "Field : ", field, field_name(field));
        std::fprintf(s.summary, "\n%s", "====================\n");
        // Starts at the row with hits that opened the group, so k moves on by at least one in each
        // outer pass.
        for (; k < rules.size() && rules[k].field == field; ++k) {
            const RULE& r = rules[k];
            if (r.hits == 0) continue;
            // A severity below the warning level is a warning: at level 5, severity 4 is a warning
            // and 5 an error. Both sides are 64-bit signed, so the comparison does not mix
            // signedness.
            const char* label = static_cast<int64_t>(r.severity) < level ? " (Warning) : " : " ( Error ) : ";
            std::fprintf(s.summary, "\n%s%04d%s%s%u", "Rule ", static_cast<int>(r.rule), label,
                         "Count of Records = ", r.hits);
            // long_text returns a shared buffer that its next call overwrites, so the text is
            // printed at once. It reads the long text file, which must still be open here.
            std::fprintf(s.summary, "\n%s\n", long_text(r.rule));
        }
    }
}

}  // namespace engine
