// The single-threaded loop over the data file's lines.
#include "lines/serial_lines.hpp"

#include "driver/failures.hpp"
#include "lines/line_merge.hpp"
#include "lines/line_step.hpp"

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
    LineStep step(run.line);
    RunMerge merge(run);
    CountedErrors errors(run);
    LineRead read;
    uint32_t lines_without_errors = 0;
    for (;;) {
        if (!source.next(step.fresh_text(), kMaxLineText, read)) return LinesEnd::input_end;
        if (merge.limit_reached()) return LinesEnd::error_limit;
        const uint64_t errors_before = errors.count;
        step.run(run.line_being_read, run.totals.warnings, run.totals.warnings_notice, read, errors);
        merge.take(step.result());
        merge.flush();
        lines_without_errors = errors.count == errors_before ? lines_without_errors + 1 : 0;
        if (resume_after != 0 && lines_without_errors >= resume_after && !warnings_notice_due(run))
            return LinesEnd::go_parallel;
    }
}

}  // namespace engine
