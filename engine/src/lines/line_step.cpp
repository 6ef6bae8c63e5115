/*
 * Takes one line from raw text to output and counts: fresh_text() gives the buffer to fill, run()
 * validates it, and result() exposes the outcome.
 */
#include "lines/line_step.hpp"

#include <cstring>

#include "check/dispatch.hpp"
#include "input/line_steps.hpp"

namespace engine {

LineStep::LineStep(LineContext& line)
    : line_(line), every_field_(every_field_validated(line.run.settings)), progress_(!line.run.settings.quiet) {}

char* LineStep::fresh_text() {
    std::memset(line_.text, 0, dirty_);
    return line_.text;
}

void LineStep::run(unsigned long number, uint64_t run_warnings, bool run_notice, const LineRead& read,
                   StructureErrors& errors) {
    // Set before anything can throw, so that the next fresh_text() clears this line's text even
    // when run() is left early.
    dirty_ = read.length;
    line_.begin(number, run_warnings, run_notice);
    prepare_line(line_, read, errors);
    if (number == 1) take_institution(line_, institution_);
    validate_line(line_, every_field_);
    if (progress_) add_progress(line_);
}

LineResult LineStep::result() const {
    LineResult r = line_result(line_);
    if (line_.number == 1) r.institution = institution_;
    return r;
}

}  // namespace engine
