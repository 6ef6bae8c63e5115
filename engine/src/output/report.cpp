// The header above the error lines and the batch rule summary.
#include "output/report.hpp"

#include <cstdio>

#include "reference/rule_texts.hpp"

namespace engine {

namespace {

// Heads the lines write_plain_line makes for batch mode, so its columns have to change together
// with that layout. A file that is not open is skipped.
void write_batch_header(FILE* out, bool contract) {
    if (!out) return;
    if (contract)
        std::fprintf(out, "\n\n%-8s %-16s %-20s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID", "Contract ID", "Fld",
                     "Abbrev", "Rule", "Sev.", "Error Text", "Data");
    else
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %s\n", "Record", "ID", "Fld", "Abbrev", "Rule",
                     "Sev.", "Error Text", "Data");
}

// The widths are those of write_fixed_line, up to the 40 for the data and 500 for the explanation;
// a change to one side alone breaks the columns.
void write_fixed_header(FILE* out, bool contract) {
    if (contract)
        std::fprintf(out, "%-8s %-16s %-20s %-3s %-8s %-6s %-4s %-40s %-500s\n", "Record", "ID", "Contract ID", "Fld",
                     "Abbrev", "Error", "Sev.", "Data", "English Text of Rule");
    else
        std::fprintf(out, "%-8s %-16s %-3s %-8s %-6s %-4s %-40s %-500s\n", "Record", "ID", "Fld", "Abbrev", "Error",
                     "Sev.", "Data", "English Text of Rule");
}

// The names stand in the order of write_comma_line's values, with the contract id third when it is
// shown.
void write_comma_header(FILE* out, bool contract) {
    if (contract)
        std::fprintf(out, "%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s\n", "Record", "ID", "Contract ID", "Fld", "Abbrev",
                     "Error", "Sev.", "Data", "English Text of Rule");
    else
        std::fprintf(out, "%-s,%-s,%-s,%-s,%-s,%-s,%-s,%-s\n", "Record", "ID", "Fld", "Abbrev", "Error", "Sev.", "Data",
                     "English Text of Rule");
}

// Without explain the Error Text column is dropped. In the plain forms the two blanks before Data
// stand for the blank and the "<" that write_plain_line puts ahead of the data.
void write_plain_header(FILE* out, bool explain, bool database) {
    if (explain && database)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s %100s\n", "Record", "ID", "Fld", "Abbrev", "Error",
                     "Sev.", "Error Text", "Data");
    else if (explain)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s\n", "Record", "ID", "Fld", "Abbrev", "Error",
                     "Sev.", "Error Text", "Data");
    else if (database)
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s\n", "Record", "ID", "Fld", "Abbrev", "Error",
                     "Sev.", "Data");
    else
        std::fprintf(out, "\n\n%-8s %-16s %-3s %-8s %-6s %-4s  %s\n", "Record", "ID", "Fld", "Abbrev", "Error", "Sev.",
                     "Data");
}

// Field numbers count from 1 and the table from 0, so number 1 reads fields[0] and field_count is
// the last valid number. Anything outside gives an empty name.
const char* field_name(const RecordDef& def, uint32_t number) {
    if (number == 0 || number > def.field_count) return "";
    return def.fields[number - 1].name;
}

}  // namespace

// Picks the header by the layout of lines with a severity, so in batch mode error_out gets none,
// even though severity 0 lines have a layout of their own.
void write_report_headers(Run& run) {
    const RunSettings& set = run.settings();
    const RunFiles& files = run.files;
    const bool contract = run.shared.contract_layout();
    FILE* out = files.error_out;
    switch (run.shared.sink.rated) {
        case ErrorLayout::batch:
            write_batch_header(files.errors, contract);
            write_batch_header(files.warnings, contract);
            return;
        case ErrorLayout::raw:
            return;
        // choose_error_sink tests the database setting before the raw one, so both can be on here.
        case ErrorLayout::database:
            // Raw lines have no header, in the database layout too.
            if (out && !set.raw_output) write_plain_header(out, set.explain, true);
            return;
        case ErrorLayout::fixed:
            if (out) write_fixed_header(out, contract);
            return;
        case ErrorLayout::comma:
            if (out) write_comma_header(out, contract);
            return;
        case ErrorLayout::plain:
            if (out) write_plain_header(out, set.explain, false);
            return;
    }
}

void write_rule_summary(Run& run) {
    RunFiles& files = run.files;
    const RunTotals& totals = run.totals;
    FILE* summary = files.summary;
    if (totals.errors == 0) {
        if (summary) {
            // Taken before the text is written, so the kept position is where the claim begins,
            // not where it ends.
            files.summary_claim = std::ftell(summary);
            std::fputs("No errors in data ", summary);
        }
        if (files.errors) {
            files.errors_claim = std::ftell(files.errors);
            std::fputs("No errors in data", files.errors);
        }
    }
    // Tested apart from the errors: a run with errors but no warnings still gets this claim.
    if (totals.warnings == 0 && files.warnings) {
        files.warnings_claim = std::ftell(files.warnings);
        std::fputs("No Warnings in data", files.warnings);
    }
    // Comes after the claims because the errors and warnings files get theirs even when there is
    // no summary file.
    if (!summary) return;

    const RecordDef& def = run.shared.def;
    const int64_t level = run.settings().warning_level;
    const uint32_t n = def.rule_count;
    uint32_t k = 0;
    // Both loops move the same k, so each rule is passed once. For rules of fields 3, 3 and 5 with
    // 0, 2 and 1 hits, the first is skipped, the second opens the heading for field 3, and the
    // third ends the inner loop and opens field 5. Rules of one field must be adjacent in the
    // table, or its heading appears again.
    while (k < n) {
        if (totals.rule_hits[k] == 0) {
            ++k;
            continue;
        }
        // The rule at k has hits, so a heading is always followed by at least one rule, and the
        // inner loop always moves k on.
        const uint32_t field = def.rules[k].field;
        std::fprintf(summary, "\n\n%s%03u %s", "Field : ", field, field_name(def, field));
        std::fprintf(summary, "\n%s", "====================\n");
        for (; k < n && def.rules[k].field == field; ++k) {
            // Hits and severities are indexed by the rule's place in the table, not by its rule
            // number.
            const uint64_t hits = totals.rule_hits[k];
            if (hits == 0) continue;
            const int64_t severity = totals.rule_severity[k];
            // A severity equal to the level is an error: at level 5, 4 is labelled a warning and 5
            // an error.
            const char* label = severity < level ? " (Warning) : " : " ( Error ) : ";
            // The count is printed whole, however far past 32 bits.
            std::fprintf(summary, "\n%s%04d%s%s%lu", "Rule ", static_cast<int>(def.rules[k].rule), label,
                         "Count of Records = ", static_cast<unsigned long>(hits));
            std::fprintf(summary, "\n%s\n", long_text(run, def.rules[k].rule));
        }
    }
}

}  // namespace engine
