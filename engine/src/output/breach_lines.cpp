// The error lines of a breach: what each layout shows, taken from the line
// once it is to be written, and where batch mode puts it.
#include "output/breach_lines.hpp"

#include "output/error_lines.hpp"
#include "reference/rule_texts.hpp"

namespace engine {

namespace {

// The values every layout shows; taken only once a line is to be written.
// Validators never change the line, so taking them after the validator ran
// gives what was there before it.
struct Captured {
    // Each array has one byte more than the limit capture passes to copy_cut, for the closing
    // zero.
    char staff[17];
    char contract[21];
    char data[kDataMax + 1];
    // Its pointers lead into the arrays above, so a copy of a Captured would still point at the
    // first one's texts, and the original must outlive the write.
    ErrorLine line;
};

// Fills c for one breach. The short text is left empty here, and callers look it up only for the
// layouts that show it.
void capture(Captured& c, LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const uint32_t index = check.field();
    const FLD& f = run.def.fields[index];
    // Longer ids are cut: of a 20-character id the first 16 characters are kept.
    copy_cut(c.staff, field_fixed(line, run.def.staffid_field), 16);
    // Captured starts uninitialised, so without the contract layout the text is set empty to keep
    // the pointer in c.line on a valid string.
    if (run.contract_layout())
        copy_cut(c.contract, field_fixed(line, run.def.contract_id_field), 20);
    else
        c.contract[0] = '\0';
    copy_cut(c.data, run.fixed_input() ? field_fixed(line, index) : field_text(line, index), kDataMax);
    c.line =
        ErrorLine{line.number, c.staff, c.contract,         static_cast<uint32_t>(f.number), f.name, rule, severity,
                  c.data,      "",      check.explanation()};
}

// Every call adds a machine line; a plain line goes to errors or warnings only when there is a
// rule, so rule 0 leaves just the machine line.
void write_batch_lines(LineContext& line, Captured& c, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const RunSettings& set = run.settings;
    LineOutput& out = line.out;
    write_machine_line(out.error_lines, set.batch_number, c.line);
    if (rule != 0 && is_error(severity)) {
        c.line.short_text = short_text(run, rule, line.short_buf);
        // Past max_warnings the warning's plain line is dropped, while its machine line above is
        // still written. With a maximum of 100, warnings are listed while run_warnings is 99 or
        // less.
        write_plain_line(out.errors, c.line, run.contract_layout());
    } else if (rule != 0 && line.run_warnings < set.max_warnings) {
        c.line.short_text = short_text(run, rule, line.short_buf);
        write_plain_line(out.warnings, c.line, run.contract_layout());
    }
    // Stands outside the chain above, so an error or a rule 0 call can write the notice too. The
    // flag keeps it to one; with a maximum of 0 it comes on the first call that finds the count at
    // 0.
    if (line.run_warnings == set.max_warnings && !line.warnings_notice) {
        line.warnings_notice = true;
        append_format(out.warnings, "\nNo of Warnings has reached %lu\n ",
                      static_cast<unsigned long>(line.run_warnings));
    }
}

}  // namespace

void write_breach_lines(LineContext& line, const CheckContext& check, uint32_t rule, uint32_t severity) {
    const RunShared& run = line.run;
    const RunSettings& set = run.settings;
    std::string& out = line.out.error_lines;
    Captured c;
    // In batch mode the two layouts differ: severity 0 takes the layout the other settings chose
    // and goes to error_lines, not to the errors or warnings output.
    const ErrorLayout layout = severity != 0 ? run.sink.rated : run.sink.unrated;
    if (layout == ErrorLayout::batch) {
        capture(c, line, check, rule, severity);
        write_batch_lines(line, c, rule, severity);
        return;
    }
    if (layout == ErrorLayout::database) {
        // Strictly above the level here, unlike at_or_above below: at level 5 a severity of 5 is
        // left out and 6 is written. Verbose writes either.
        if (!set.verbose && !(rule != 0 && static_cast<int64_t>(severity) > set.warning_level)) return;
        capture(c, line, check, rule, severity);
        c.line.short_text = short_text(run, rule, line.short_buf);
        write_database_line(out, c.line);
        return;
    }
    const bool breach = rule != 0 && at_or_above(severity, set.warning_level);
    if (!set.verbose && !breach) return;
    capture(c, line, check, rule, severity);
    // Batch and database have returned by now, so default means plain. Fixed and comma show the
    // explanation and need no short text.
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
            // No contract id even when the record has one, which matches write_plain_header.
            write_plain_line(out, c.line, false);
            break;
    }
}


// The order of the tests decides when several settings are on: database wins over raw, and raw
// over fixed and comma. Verbose turns fixed and comma into plain.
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

}  // namespace engine
