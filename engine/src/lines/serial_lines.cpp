// The single-threaded loop over the data file's lines.
#include "lines/serial_lines.hpp"

#include <cstdio>
#include <cstring>

#include "check/dispatch.hpp"
#include "driver/failures.hpp"
#include "input/line_steps.hpp"

namespace engine {
namespace {

// Passes a line's data structure errors on to the run, counting them.
class CountedErrors final : public StructureErrors {
public:
    explicit CountedErrors(Run& run) : run_(run) {}
    void structure_error(const char* message) override {
        ++count;
        engine::structure_error(run_, message);
    }
    uint64_t count = 0;

private:
    Run& run_;
};

// Batch mode's warnings limit is reached and its notice not yet written:
// the next breach writes it, which only this loop can tell.
bool warnings_notice_due(const Run& run) {
    const RunSettings& set = run.settings();
    return set.batch_mode && !run.totals.warnings_notice && run.totals.warnings >= set.max_warnings;
}

}  // namespace

LinesEnd validate_serially(Run& run, LineSource& source, uint32_t resume_after) {
    const RunSettings& set = run.settings();
    LineContext& line = run.line;
    CountedErrors errors(run);
    LineRead read;
    uint32_t dirty = kLineBufferSize;  // bytes of the buffer a line may have written
    uint32_t lines_without_errors = 0;
    const bool every_field = every_field_validated(set);
    for (;;) {
        std::memset(line.text, 0, dirty);
        if (!source.next(line.text, kMaxLineText, read)) return LinesEnd::input_end;
        dirty = read.length;
        if (set.max_errors != 0 && run.totals.errors >= set.max_errors) return LinesEnd::error_limit;
        line.begin(run.line_number, run.totals.warnings, run.totals.warnings_notice);
        const uint64_t errors_before = errors.count;
        prepare_line(line, read, errors);
        if (line.number == 1) take_institution(line, run.institution);
        validate_line(line, every_field);
        if (!set.quiet) add_progress(line);
        run.merge_line(line);
        ++run.line_number;
        if (set.max_errors != 0 && run.totals.errors > set.max_errors)
            run.tell("\nThe maximum number of errors has been exceeded.\nProcessing will be terminated.\n");
        lines_without_errors = errors.count == errors_before ? lines_without_errors + 1 : 0;
        if (resume_after != 0 && lines_without_errors >= resume_after && !warnings_notice_due(run))
            return LinesEnd::go_parallel;
    }
}

}  // namespace engine
